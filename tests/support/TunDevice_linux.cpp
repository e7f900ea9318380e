#include "support/TunDevice.h"

#include <fcntl.h>
#include <unistd.h>

bool tun_device_usable() {
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}
