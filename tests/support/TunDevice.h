// Whether this machine lets edge open its virtual network device. On Linux the adapter probe needs
// /dev/net/tun, so tests that need a start to get past the probe skip themselves where it is
// missing; on Windows the probe reads edge's help, which the fake edge gives.
#pragma once

bool tun_device_usable();
