// What the user is told when no virtual network adapter (TAP-Windows) is there to use: the same
// words on the connection page and in the start-up check.
#pragma once

#include <string>
#include <string_view>

// One line: edge found no adapter it could open.
std::string adapter_missing_text();

// One line: the kernel offers no TUN device, and how to load its module (Linux).
std::string tun_missing_text();

// One line: the system has no virtual adapter at all, and how to get one on this system.
std::string adapter_not_installed_text();

// The start-up check's advice when the driver kit does not come with the application: what is
// needed, where it comes from and how it is installed.
std::string adapter_install_advice();

// Where the publisher offers the TAP-Windows installer (a build setting).
std::string_view adapter_download_url();
