#include "config/edge_conf.h"

#include "util/DiagnosticLine.h"
#include "util/text_file.h"
#include "util/utf8.h"

#include "host/host.h"

#include "config/paths.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string_view>

namespace {

// Held across every read and every read-change-write of the parameter file, never together with
// the settings lock.
std::mutex conf_mutex;

std::string conf_file(const std::string& path) {
    return path.empty() ? writable_file("edge.conf") : path;
}

struct Line {
    std::string_view text;
    bool has_break = false;
};

// CR LF, LF and a lone CR all end a line.
std::vector<Line> split_lines(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back({bytes.substr(start), false});
            break;
        }
        lines.push_back({bytes.substr(start, end - start), true});
        start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

struct OptionLine {
    std::string_view option;
    std::string_view value;
};

// Nothing for a blank or comment line. The value is whatever follows the first run of white space,
// so a "#" inside it is part of the value.
std::optional<OptionLine> parse_option_line(std::string_view line) {
    const std::string_view trimmed = utf8::trim(line);
    if (trimmed.empty() || trimmed.front() == '#')
        return std::nullopt;
    const std::size_t space = utf8::find_space(trimmed);
    if (space == std::string_view::npos)
        return OptionLine{trimmed, {}};
    return OptionLine{trimmed.substr(0, space), trimmed.substr(utf8::skip_spaces(trimmed, space))};
}

std::string option_line(const std::string& option, const std::string& value) {
    return value.empty() ? option : option + " " + value;
}

void check_arguments(const std::string& option, const std::optional<std::string>& value) {
    if (!utf8::is_valid(option) || (value && !utf8::is_valid(*value)))
        throw std::invalid_argument("edge option " + utf8::drop_invalid(option) + ": not UTF-8 text");
    if (option.empty() || option.front() == '#' || utf8::find_space(option) != std::string::npos)
        throw std::invalid_argument("not an edge option: \"" + option + "\"");
    if (value && value->find_first_of("\r\n") != std::string::npos)
        throw std::invalid_argument("the value of edge option " + option + " holds a line break");
    if (value && !conf_line_fits(option, *value))
        throw std::invalid_argument("the line of edge option " + option + " would be " +
                                    std::to_string(option_line(option, *value).size()) +
                                    " bytes long; edge reads at most " + std::to_string(max_conf_line_bytes));
}

} // namespace

bool conf_line_fits(const std::string& option, const std::string& value) {
    return option.size() + (value.empty() ? 0 : 1 + value.size()) <= max_conf_line_bytes;
}

void EdgeConf::set(const std::string& option, std::string value) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.first == option; });
    if (found != entries_.end())
        found->second = std::move(value);
    else
        entries_.emplace_back(option, std::move(value));
}

bool EdgeConf::contains(const std::string& option) const {
    return get(option).has_value();
}

std::optional<std::string> EdgeConf::get(const std::string& option) const {
    for (const Entry& entry : entries_)
        if (entry.first == option)
            return entry.second;
    return std::nullopt;
}

std::string EdgeConf::value(const std::string& option) const {
    return get(option).value_or(std::string());
}

EdgeConf readConf(const std::string& path) {
    EdgeConf conf;
    std::optional<std::string> bytes;
    try {
        const std::string file = conf_file(path);
        std::lock_guard lock(conf_mutex);
        bytes = read_file_bytes(file);
    } catch (const std::exception& e) {
        write_diagnostic_line(e.what());
    }
    if (!bytes)
        return conf;
    for (const Line& line : split_lines(*bytes)) {
        if (!utf8::is_valid(line.text))
            continue;
        if (const std::optional<OptionLine> parsed = parse_option_line(line.text))
            conf.set(std::string(parsed->option), std::string(parsed->value));
    }
    return conf;
}

namespace {

// The file's text with one change applied: every line of the option becomes the one new line, or
// goes when value is absent; an option seen for the first time is appended.
std::string with_change(const std::string& bytes, const std::string& option,
                        const std::optional<std::string>& value) {
    std::string out;
    out.reserve(bytes.size() + option.size() + (value ? value->size() : 0) + 4);
    bool matched = false;
    bool ends_with_break = true;
    for (const Line& line : split_lines(bytes)) {
        const std::optional<OptionLine> parsed = parse_option_line(line.text);
        if (parsed && parsed->option == option) {
            matched = true;
            if (value) {
                out += option_line(option, *value) + "\r\n";
                ends_with_break = true;
            }
            continue;
        }
        out += line.text;
        if (line.has_break)
            out += "\r\n";
        ends_with_break = line.has_break;
    }
    if (!matched && value) {
        if (!ends_with_break)
            out += "\r\n";
        out += option_line(option, *value) + "\r\n";
    }
    return out;
}

} // namespace

void setConf(const std::string& option, std::optional<std::string> value, const std::string& path) {
    setConfAll({{option, std::move(value)}}, path);
}

void setConfAll(const std::vector<ConfChange>& changes, const std::string& path) {
    for (const auto& [option, value] : changes)
        check_arguments(option, value);
    const std::string file = conf_file(path);
    std::lock_guard lock(conf_mutex);
    std::string bytes = read_file_bytes(file).value_or(std::string());
    if (!utf8::is_valid(bytes))
        throw std::runtime_error(file + " is not UTF-8 text; it is left as it is");
    for (const auto& [option, value] : changes)
        bytes = with_change(bytes, option, value);
    replace_file(file, bytes);
}

std::optional<EdgeConf::Entry> parse_conf_line(std::string_view line) {
    if (!utf8::is_valid(line))
        return std::nullopt;
    const std::optional<OptionLine> parsed = parse_option_line(line);
    if (!parsed)
        return std::nullopt;
    return EdgeConf::Entry{std::string(parsed->option), std::string(parsed->value)};
}

std::string random_upper_number(int length) {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    for (int i = 0; i < length; ++i)
        text += alphabet[pick(generator)];
    return text;
}

void seedConf() {
    try {
        const EdgeConf snapshot = readConf();
        setConf("-I", host::machine_code());
        if (snapshot.value("-c").empty())
            setConf("-c", random_upper_number(8));
        const std::string foreground = host::edge_foreground_option();
        if (foreground.empty()) {
            if (snapshot.value("-x").empty())
                setConf("-x", "1");
        } else if (!snapshot.contains(foreground)) {
            setConf(foreground, "");
        }
        if (!snapshot.contains("-E"))
            setConf("-E", "");
        if (!snapshot.contains("-r"))
            setConf("-r", "");
    } catch (const std::exception& e) {
        write_diagnostic_line(e.what());
    }
}
