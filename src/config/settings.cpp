#include "config/settings.h"

#include "util/DiagnosticLine.h"
#include "util/json_text.h"
#include "util/text_file.h"
#include "util/utf8.h"

#include "config/paths.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

using nlohmann::ordered_json;

namespace {

// Held across a save's whole read, change and write so that overlapping saves of different keys
// cannot lose one, and no reader meets a file in the middle of a change.
std::mutex settings_mutex;

std::string settings_file(const std::string& file) {
    return file.empty() ? writable_file("config.json") : file;
}

// A comma followed (after any white space) by a closing bracket is dropped with that white space.
// Hand edits leave such commas behind; the save side forgives them, the read side does not. Text
// inside strings is the user's and is copied as it stands.
std::string without_trailing_commas(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (text[pos] == '"') {
            const std::size_t end = json_text::string_end(text, pos);
            out.append(text.substr(pos, end - pos));
            pos = end;
            continue;
        }
        if (text[pos] == ',') {
            const std::size_t next = utf8::skip_spaces(text, pos + 1);
            if (next < text.size() && (text[next] == '}' || text[next] == ']')) {
                pos = next;
                continue;
            }
        }
        out += text[pos++];
    }
    return out;
}

// Nothing for text that does not parse or nests deeper than the bound.
std::optional<ordered_json> parse_bounded(std::string_view text) {
    if (!json_text::within_nesting_bound(text))
        return std::nullopt;
    ordered_json parsed = ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

// "20240131-235959" in UTC: enough to tell the files of two failures apart.
std::string time_stamp() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02u%02u-%02ld%02ld%02ld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                  static_cast<long>(time.seconds().count()));
    return text;
}

// A file the save cannot read is the user's data all the same: it is kept under a new name rather
// than overwritten. Throws when it cannot be moved, so the save then writes nothing.
void move_aside(const std::string& path) {
    namespace fs = std::filesystem;
    const std::string stem = path + ".broken-" + time_stamp();
    std::string kept = stem;
    std::error_code ec;
    for (int n = 2; fs::exists(utf8_path(kept), ec); ++n)
        kept = stem + "-" + std::to_string(n);
    fs::rename(utf8_path(path), utf8_path(kept), ec);
    if (ec)
        throw std::runtime_error(path + " cannot be read as JSON and cannot be moved aside: " + ec.message());
    write_diagnostic_line(path + " cannot be read as JSON; it was kept as " + kept);
}

std::string written_form(const ordered_json& object) {
    const std::string text = object.dump(4, ' ', false, ordered_json::error_handler_t::strict);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // Line breaks inside values are escaped by the writer, so every raw one is structural.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

ordered_json starting_object(const std::string& path) {
    const std::optional<std::string> bytes = read_file_bytes(path);
    if (!bytes)
        return ordered_json::object();
    if (!utf8::is_valid(*bytes))
        throw std::runtime_error(path + " is not UTF-8 text");
    std::optional<ordered_json> parsed = parse_bounded(without_trailing_commas(*bytes));
    if (!parsed) {
        move_aside(path);
        return ordered_json::object();
    }
    if (!parsed->is_object())
        throw std::runtime_error(path + " does not hold a JSON object");
    return std::move(*parsed);
}

std::string server_list(const char* key) {
    const ordered_json value = readSetting(key, "");
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

void saveSetting(const std::string& key, const ordered_json& value, const std::string& file) {
    const std::string path = settings_file(file);
    std::lock_guard lock(settings_mutex);
    ordered_json object = starting_object(path);
    object[key] = value;
    std::string text;
    try {
        text = written_form(object);
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("cannot write the setting ") + key + ": " + e.what());
    }
    replace_file(path, text);
}

ordered_json readSetting(const std::string& key, const ordered_json& def, const std::string& file) {
    try {
        const std::string path = settings_file(file);
        std::optional<std::string> bytes;
        {
            std::lock_guard lock(settings_mutex);
            bytes = read_file_bytes(path);
        }
        if (!bytes)
            return def;
        const std::optional<ordered_json> parsed = parse_bounded(*bytes);
        if (parsed && parsed->is_object()) {
            const auto found = parsed->find(key);
            if (found != parsed->end())
                return *found;
        }
    } catch (const std::exception&) {
        // An unreadable file reads as one without the key.
    }
    return def;
}

bool setting_truthy(const ordered_json& value) {
    switch (value.type()) {
    case ordered_json::value_t::null:
        return false;
    case ordered_json::value_t::boolean:
        return value.get<bool>();
    case ordered_json::value_t::number_integer:
        return value.get<std::int64_t>() != 0;
    case ordered_json::value_t::number_unsigned:
        return value.get<std::uint64_t>() != 0;
    case ordered_json::value_t::number_float:
        return value.get<double>() != 0.0;
    case ordered_json::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case ordered_json::value_t::array:
    case ordered_json::value_t::object:
        return !value.empty();
    default:
        return true;
    }
}

bool readBoolSetting(const std::string& key) {
    return setting_truthy(readSetting(key, false));
}

bool member_notices_enabled() {
    return setting_truthy(readSetting(member_notices_key, true));
}

std::vector<std::string> get_all_servers() {
    const std::string joined =
        server_list("FreeServer") + "," + server_list("PlusServer") + "," + server_list("CustomServer");
    std::vector<std::string> servers;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find(',', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string_view entry = utf8::trim(std::string_view(joined).substr(start, end - start));
        if (!entry.empty())
            servers.emplace_back(entry);
        start = end + 1;
    }
    return servers;
}
