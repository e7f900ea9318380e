// The application's own settings in "toolkit/config.json": read afresh on every query, rewritten
// whole on every change, every access serialised by one process-wide lock.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Sets key to value, in place when present, at the end otherwise. An empty file name means the
// settings file. Throws std::runtime_error when the save cannot be completed (file unreadable, not
// UTF-8, top level not an object, not writable); the file is then left as it was.
void saveSetting(const std::string& key, const nlohmann::ordered_json& value, const std::string& file = "");

// The stored value of key, or def when the file is missing, unusable or lacks the key. Never throws.
nlohmann::ordered_json readSetting(const std::string& key, const nlohmann::ordered_json& def = "",
                                   const std::string& file = "");

// How readers of a switch judge a stored value: false, null, zero, empty text, array or object
// are off; everything else is on.
bool setting_truthy(const nlohmann::ordered_json& value);
bool readBoolSetting(const std::string& key);

// The "成员上线提醒" switch: on unless the user turned it off.
inline constexpr char member_notices_key[] = "MemberNotices";
bool member_notices_enabled();

// Free, subscription and custom server entries in that order, trimmed, empty ones dropped,
// duplicates kept.
std::vector<std::string> get_all_servers();
