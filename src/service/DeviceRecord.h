// The device record sent, encrypted, with the announcement request.
#pragma once

#include <QString>

#include <string>
#include <utility>
#include <vector>

// Field name and text value, always in the order uuid, os, arch, app_version, screen, scaling, sub.
using DeviceRecord = std::vector<std::pair<std::string, std::string>>;

// lanvoy_core cannot see screens: the GUI calls this once at start with the primary screen's size
// in physical pixels. Until it has, getInfo fails.
void set_primary_screen_size(int width, int height);

// Throws std::runtime_error when a field cannot be gathered.
DeviceRecord getInfo();

// Display scaling as the shortest decimal that reads back as the same number, with at least one
// digit after the point, and "%": 125.0%, 114.58%. Throws for a value that is not finite.
std::string format_scaling(double percent);

// The record as one line of JSON: ", " and ": " as separators, non-ASCII text as itself,
// control characters escaped with lowercase hexadecimal.
std::string device_record_json(const DeviceRecord& record);

// AES-256-CBC with PKCS#7 padding under the configured key and IV, then Base64 on one line.
// Throws std::runtime_error when the cipher fails.
QString encrypt_info(const DeviceRecord& record);
