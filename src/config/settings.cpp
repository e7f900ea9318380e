#include "config/settings.h"

#include "util/text_file.h"
#include "util/utf8.h"

#include "config/paths.h"

#include <mutex>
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
// Hand edits leave such commas behind; the save side forgives them, the read side does not. The
// rule runs over the whole text, string contents included.
std::string without_trailing_commas(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] == ',') {
            const std::size_t next = utf8::skip_spaces(text, pos + 1);
            if (next < text.size() && (text[next] == '}' || text[next] == ']')) {
                pos = next - 1;
                continue;
            }
        }
        out += text[pos];
    }
    return out;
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
    ordered_json parsed = ordered_json::parse(without_trailing_commas(*bytes), nullptr, false);
    if (parsed.is_discarded())
        return ordered_json::object();
    if (!parsed.is_object())
        throw std::runtime_error(path + " does not hold a JSON object");
    return parsed;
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
        const ordered_json parsed = ordered_json::parse(*bytes, nullptr, false);
        if (parsed.is_object()) {
            const auto found = parsed.find(key);
            if (found != parsed.end())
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
