#include "support/TunDevice.h"

bool tun_device_usable() {
    return true;
}
