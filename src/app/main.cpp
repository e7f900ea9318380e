#include "app/Entry.h"

int main(int argc, char* argv[]) {
    run_application(argc, argv);
}
