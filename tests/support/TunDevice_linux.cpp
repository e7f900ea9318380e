#include "host/host.h"

#include "support/TunDevice.h"

bool tun_device_usable() {
    return host::edge_rights({}).tun_device;
}
