#include "config/edge_conf.h"

#include "util/DiagnosticLine.h"
#include "util/text_file.h"
#include "util/utf8.h"

#include "host/host.h"

#include "config/paths.h"

#include <algorithm>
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

ConnectionFields connection_fields(const EdgeConf& conf) {
    ConnectionFields fields{conf.value(edge_option::supernode), conf.value(edge_option::community), {}};
    if (std::string address = conf.value(edge_option::address); !address.empty())
        fields.address = std::move(address);
    return fields;
}

void setConnectionFields(const ConnectionFields& fields, const std::string& path) {
    setConfAll({{edge_option::supernode, fields.server},
                {edge_option::community, fields.group},
                {edge_option::address, fields.address}},
               path);
}

std::uint16_t edge_management_port(const std::string& port_value) {
    if (port_value.empty() || port_value.size() > 5 ||
        port_value.find_first_not_of("0123456789") != std::string::npos)
        return default_management_port;
    const long port = std::stol(port_value);
    return port >= 1 && port <= 65535 ? static_cast<std::uint16_t>(port) : default_management_port;
}

ManagementEndpoint management_endpoint(const EdgeConf& conf) {
    return {edge_management_port(conf.value(edge_option::management_port)), conf.value(edge_option::device)};
}

std::string seeded_system_option() {
    const std::string foreground = host::edge_foreground_option();
    return foreground.empty() ? edge_option::metric : foreground;
}

const std::set<std::string>& managed_options() {
    static const std::set<std::string> options = [] {
        std::set<std::string> managed{edge_option::machine_code, edge_option::address, edge_option::community,
                                      edge_option::supernode, edge_option::metric};
        if (const std::string foreground = host::edge_foreground_option(); !foreground.empty())
            managed.insert(foreground);
        return managed;
    }();
    return options;
}

EdgeConf user_options(const EdgeConf& conf) {
    EdgeConf user;
    for (const auto& [option, value] : conf) {
        if (!managed_options().count(option))
            user.set(option, value);
    }
    return user;
}

std::string conf_text(const EdgeConf& conf) {
    std::string text;
    for (const auto& [option, value] : conf) {
        if (!text.empty())
            text += '\n';
        text += option_line(option, value);
    }
    return text;
}

EdgeConf parse_conf_text(std::string_view text) {
    EdgeConf parsed;
    for (;;) {
        const std::size_t end = text.find('\n');
        if (std::optional<EdgeConf::Entry> entry = parse_conf_line(text.substr(0, end)))
            parsed.set(entry->first, std::move(entry->second));
        if (end == std::string_view::npos)
            return parsed;
        text.remove_prefix(end + 1);
    }
}

std::vector<ConfChange> editor_changes(const EdgeConf& on_file, const std::set<std::string>& shown,
                                       const EdgeConf& wanted) {
    std::vector<ConfChange> changes;
    for (const auto& [option, value] : on_file) {
        if (shown.count(option) && !wanted.contains(option))
            changes.emplace_back(option, std::nullopt);
    }
    for (const auto& [option, value] : wanted)
        changes.emplace_back(option, value);
    return changes;
}

void seedConf() {
    try {
        const EdgeConf snapshot = readConf();
        setConf(edge_option::machine_code, host::machine_code());
        if (snapshot.value(edge_option::community).empty())
            setConf(edge_option::community, random_upper_number(8));
        const std::string system_option = seeded_system_option();
        if (system_option == edge_option::metric) {
            if (snapshot.value(edge_option::metric).empty())
                setConf(edge_option::metric, "1");
        } else if (!snapshot.contains(system_option)) {
            setConf(system_option, "");
        }
        if (!snapshot.contains(edge_option::multicast))
            setConf(edge_option::multicast, "");
        if (!snapshot.contains(edge_option::forwarding))
            setConf(edge_option::forwarding, "");
    } catch (const std::exception& e) {
        write_diagnostic_line(e.what());
    }
}
