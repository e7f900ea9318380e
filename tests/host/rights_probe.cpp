// Prints host::edge_rights for the path given, one field a line, so that a test can ask as another
// user (started through setpriv) what that user would be told.
#include "host/host.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const host::EdgeRights rights = host::edge_rights(argv[1]);
    std::cout << "sufficient=" << rights.sufficient << "\nsuperuser=" << rights.superuser
              << "\ncapability=" << rights.capability << "\ntun_device=" << rights.tun_device << "\n";
    return 0;
}
