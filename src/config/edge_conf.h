// edge's parameter file "toolkit/edge.conf": one option per line, read and changed one option at a
// time under one process-wide lock, and seeded with the options the application relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The options the application reads or writes by name; every other option is the user's.
namespace edge_option {
inline constexpr char machine_code[] = "-I"; // the description other members see
inline constexpr char supernode[] = "-l";
inline constexpr char community[] = "-c";
inline constexpr char address[] = "-a";
inline constexpr char metric[] = "-x";
inline constexpr char multicast[] = "-E";
inline constexpr char forwarding[] = "-r";
inline constexpr char management_port[] = "-t";
inline constexpr char device[] = "-d";
inline constexpr char key[] = "-k";
// A cipher is a bare option with its number attached ("-A2" … "-A5"); edge reads "-A 4" as a bare
// "-A", which means AES.
inline constexpr char cipher_options[][4] = {"-A", "-A1", "-A2", "-A3", "-A4", "-A5"};
} // namespace edge_option

// Options in the order of their first appearance; a bare option holds "" (unlike an absent one).
class EdgeConf {
public:
    using Entry = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Entry>::const_iterator;

    // A later value for an option replaces the earlier one and keeps the first place.
    void set(const std::string& option, std::string value);
    bool contains(const std::string& option) const;
    std::optional<std::string> get(const std::string& option) const;
    // "" for an absent option as well as for a bare one.
    std::string value(const std::string& option) const;

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }
    bool operator==(const EdgeConf&) const = default;

private:
    std::vector<Entry> entries_;
};

// An empty path means the parameter file. Never throws and never changes the file: a missing or
// unreadable file gives an empty map, and lines that are not UTF-8 are passed over.
EdgeConf readConf(const std::string& path = "");

// edge reads its parameter file with a 4096-byte line buffer and takes whatever lies past it as a
// line of its own, so a longer line would hand edge options nobody wrote. Lines are kept well
// below that: option, one space and value together at most this many bytes.
constexpr std::size_t max_conf_line_bytes = 4000;

// Whether setConf would accept the line for option and value on length alone.
bool conf_line_fits(const std::string& option, const std::string& value);

// Sets option to value (every line of the option becomes the one new line; an option seen for the
// first time is appended), writes it bare when value is "", removes it when value is absent. The
// file is rewritten with CR LF breaks in one step. Throws std::invalid_argument for an option that
// is empty, holds white space or starts with "#", for a line break in the value and for a line
// longer than max_conf_line_bytes (either would hand edge further options); throws std::runtime_error when
// the file is not UTF-8 (so the user's content is never overwritten with a misreading) or cannot be read or
// written.
void setConf(const std::string& option, std::optional<std::string> value, const std::string& path = "");

// Several changes as one: every change is checked first, then all are applied in order to one
// reading of the file, which is rewritten once. Throws as setConf does; a refused change leaves the
// file as it was, with none of the changes in it.
using ConfChange = std::pair<std::string, std::optional<std::string>>;
void setConfAll(const std::vector<ConfChange>& changes, const std::string& path = "");

// One line of the file format: nothing for a blank or "#" line; otherwise the option (the first
// word after trimming) and the value (what follows the white space after it, "" when nothing does).
// White space is Unicode white space, so a full-width space separates like an ASCII one.
std::optional<EdgeConf::Entry> parse_conf_line(std::string_view line);

// The connection page's fields as the file holds them.
struct ConnectionFields {
    std::string server;
    std::string group;
    // Absent (or empty in the file): the supernode assigns one.
    std::optional<std::string> address;
    bool operator==(const ConnectionFields&) const = default;
};
ConnectionFields connection_fields(const EdgeConf& conf);
// All three in one write: a refused field leaves the file as it was.
void setConnectionFields(const ConnectionFields& fields, const std::string& path = "");

// Edge's management port when the file sets none, and where edge answers the management commands
// and which device it made, as the file tells them: a port value that is empty or unusable gives
// the default.
constexpr std::uint16_t default_management_port = 5644;
std::uint16_t edge_management_port(const std::string& port_value);
struct ManagementEndpoint {
    std::uint16_t port = default_management_port;
    std::string device;
};
ManagementEndpoint management_endpoint(const EdgeConf& conf);

// The option that keeps edge in the foreground where the system has one, else the metric: the one
// the seeding puts in the file.
std::string seeded_system_option();

// The options the application writes itself. The user's editor neither shows nor deletes them:
// deleting the foreground option would let edge turn into a daemon the application cannot follow.
const std::set<std::string>& managed_options();
// The file's options without the managed ones, and their text for the editor, one per line.
EdgeConf user_options(const EdgeConf& conf);
std::string conf_text(const EdgeConf& conf);
// The editor's text read line by line as the file reads its lines; a repeated option keeps its
// first place and its last value.
EdgeConf parse_conf_text(std::string_view text);
// What the file needs so that it holds the editor's options: the ones wanted, set, and those the
// editor showed (shown) that the user removed, deleted. Managed options and options that entered
// the file since the editor was filled stay.
std::vector<ConfChange> editor_changes(const EdgeConf& on_file, const std::set<std::string>& shown,
                                       const EdgeConf& wanted);

// Characters drawn uniformly from "A"-"Z" and "0"-"9".
std::string random_upper_number(int length = 16);

// Run once at start-up: refreshes -I with the machine code and restores the community, the option
// edge needs to stay in the foreground on this system (or the interface metric where there is
// none), -E and -r when they are missing. Failures are reported on standard output, never thrown,
// since the seeding runs while the main window is being built.
void seedConf();
