// Version check and announcements at the maker's web service. The calls block until the answer or
// a time-out and must run on worker threads. The background checks report no errors to their
// caller: a failure writes a diagnostic line and gives nothing.
#pragma once

#include <QMetaType>

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

// An answer of the service: a JSON object, read through its members (member order kept as sent).
// A type of its own rather than the JSON type itself: signals carry it, and Qt's meta-type checks
// would otherwise try nlohmann's implicit conversions to every type QDebug prints, some of which
// are incomplete in Windows' headers.
struct ServiceRecord {
    nlohmann::ordered_json json;

    static ServiceRecord parse(std::string_view text) { return {nlohmann::ordered_json::parse(text)}; }
    bool operator==(const ServiceRecord&) const = default;
};

// The answer record when the service offers a version other than APP_VER. Versions are not
// ordered: an older one, a missing `ver` or a `ver` that is not text is an offer too.
std::optional<ServiceRecord> check_update();

// The same for a check the user asked for, who must learn that it failed: a failure (no network,
// an error status, an unreadable answer) is thrown with its reason instead of reading as "no offer".
std::optional<ServiceRecord> fetch_update_offer();

// The announcement record when its `ver` differs from the `Notice` setting, compared as JSON
// values (a text never equals a number).
std::optional<ServiceRecord> check_notice();

Q_DECLARE_METATYPE(ServiceRecord)
