#include "service/DeviceRecord.h"

#include "util/Config.h"

#include "host/host.h"

#include "config/settings.h"
#include "service/Aes.h"

#include <QByteArray>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

// The cipher parameters are used as raw ASCII bytes, not decoded from hexadecimal.
static_assert(CONFIG::AES_KEY.size() == 32, "the announcement key must be 32 characters");
static_assert(CONFIG::AES_IV.size() == 16, "the announcement IV must be 16 characters");

// Width in the high half, height in the low half, so a reader never sees half an update.
std::atomic<std::uint64_t> primary_screen{0};

std::string screen_text() {
    const std::uint64_t packed = primary_screen.load();
    if (packed == 0)
        throw std::runtime_error("primary screen size unknown");
    return std::to_string(packed >> 32) + "x" + std::to_string(packed & 0xffffffffu);
}

void append_quoted(std::string& out, const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

void set_primary_screen_size(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    primary_screen.store(static_cast<std::uint64_t>(width) << 32 | static_cast<std::uint32_t>(height));
}

std::string format_scaling(double percent) {
    if (!std::isfinite(percent))
        throw std::runtime_error("display scaling is not a number");
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::fixed);
    if (ec != std::errc())
        throw std::runtime_error("display scaling cannot be written");
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text + "%";
}

DeviceRecord getInfo() {
    const nlohmann::ordered_json sub = readSetting("SubLink", "");
    if (!sub.is_string())
        throw std::runtime_error("SubLink setting is not text");
    return {
        {"uuid", host::machine_code()},
        {"os", host::os_description()},
        {"arch", host::machine_arch_name()},
        {"app_version", std::string(CONFIG::APP_VER)},
        {"screen", screen_text()},
        {"scaling", format_scaling(host::get_windows_scaling())},
        {"sub", sub.get<std::string>() + "%"},
    };
}

std::string device_record_json(const DeviceRecord& record) {
    std::string out = "{";
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (i > 0)
            out += ", ";
        append_quoted(out, record[i].first);
        out += ": ";
        append_quoted(out, record[i].second);
    }
    out += '}';
    return out;
}

QString encrypt_info(const DeviceRecord& record) {
    const std::string cipher =
        aes::encrypt_256_cbc(CONFIG::AES_KEY, CONFIG::AES_IV, device_record_json(record));
    return QString::fromLatin1(QByteArray::fromStdString(cipher).toBase64());
}
