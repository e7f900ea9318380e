// Whether this machine lets edge open the TUN device. On Linux the adapter probe requires it, so
// tests that need a start to get past the probe skip themselves where it is missing. Linux only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

inline bool tun_device_usable() {
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}
