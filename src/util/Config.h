// Application constants. Addresses and cipher parameters come from the build settings.
#pragma once

#include "BuildConfig.h"

#include <array>
#include <string_view>

namespace CONFIG {

inline constexpr std::string_view APP_NAME = "Lanvoy";
inline constexpr std::string_view APP_VER = "1.0";

inline constexpr std::string_view SERVICE_URL = LANVOY_SERVICE_URL;
inline constexpr std::string_view CHECK_UPDATE_URL = LANVOY_SERVICE_URL "/n2n/api/loadVersion";
inline constexpr std::string_view CHECK_NOTICE_URL = LANVOY_SERVICE_URL "/n2n/api/loadAnnouncement";
inline constexpr std::string_view FREE_SERVER_URL = LANVOY_SERVICE_URL "/n2n/getFreeServer/";
inline constexpr std::string_view AES_KEY = LANVOY_AES_KEY;
inline constexpr std::string_view AES_IV = LANVOY_AES_IV;

inline constexpr std::string_view HOME_URL = LANVOY_HOME_URL;
inline constexpr std::string_view FEEDBACK_URL = LANVOY_FEEDBACK_URL;
inline constexpr std::string_view PARAM_HELP_URL = LANVOY_PARAM_HELP_URL;
inline constexpr std::string_view DONATE_URL = LANVOY_DONATE_URL;
inline constexpr std::string_view WINIPBROADCAST_HELP_URL = LANVOY_WINIPBROADCAST_HELP_URL;
inline constexpr std::string_view METRIC_HELP_URL = LANVOY_METRIC_HELP_URL;
inline constexpr std::string_view P2P_HELP_URL = LANVOY_P2P_HELP_URL;
inline constexpr std::string_view TAP_WINDOWS_URL = LANVOY_TAP_WINDOWS_URL;
inline constexpr std::string_view LINUX_INSTALL_URL = LANVOY_LINUX_INSTALL_URL;

// Public STUN servers, those that can run the classic NAT-type tests first. stun.miwifi.com names
// another address and port and honours CHANGE-REQUEST (NAT behaviour tools report mapping and
// filtering through it); stun.qq.com is not known either way. The last four speak RFC 5389 only:
// no other address, CHANGE-REQUEST ignored or refused. They still give the external address, and
// the probe says that they cannot test, or moves on to the next one when it runs on this list.
inline constexpr std::array<std::string_view, 6> STUN_FALLBACK_SERVERS = {
    "stun.miwifi.com",    "stun.qq.com",       "stun.syncthing.net",
    "stun.nextcloud.com", "stun.l.google.com", "stun1.l.google.com",
};

// Entries offered by the NAT test page, in the same order.
inline constexpr std::array<std::string_view, 6> STUN_SERVER_CHOICES = {
    "stun.miwifi.com:3478",    "stun.qq.com:3478",        "stun.syncthing.net:3478",
    "stun.nextcloud.com:3478", "stun.l.google.com:19302", "stun1.l.google.com:19302",
};

} // namespace CONFIG
