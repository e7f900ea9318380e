// Linux implementation of the host operations that read or change the session and the system.
#include "util/Config.h"
#include "util/text_file.h"
#include "util/utf8.h"

#include "host/host.h"
#include "host/host_linux_internal.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gnu/libc-version.h>

namespace fs = std::filesystem;

namespace host {

namespace {

std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Six colon-separated octets as 12 lowercase hex digits; nothing for any other shape (tunnels,
// InfiniBand) or for the all-zero address of a device without one.
std::optional<std::string> ethernet_address(const std::string& text) {
    if (text.size() != 17)
        return std::nullopt;
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i % 3 == 2) {
            if (c != ':')
                return std::nullopt;
        } else if (std::isxdigit(c)) {
            digits += utf8::ascii_lower(static_cast<char>(c));
        } else {
            return std::nullopt;
        }
    }
    if (digits.find_first_not_of('0') == std::string::npos)
        return std::nullopt;
    return digits;
}

bool is_loopback(const fs::path& device) {
    constexpr unsigned long iff_loopback = 0x8;
    const std::string flags = first_line(device / "flags");
    return std::strtoul(flags.c_str(), nullptr, 16) & iff_loopback;
}

std::string config_home() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
        home = env;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir)
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : home + "/.config";
}

std::atomic<double> captured_dpi{0.0};

// Folders the application creates hold its settings and the community key, so, as the XDG rule
// asks of the configuration folders, only their owner may enter them; folders that exist are left
// as their owner set them.
bool create_private_folders(const fs::path& folder) {
    fs::path done;
    for (const fs::path& part : folder) {
        done /= part;
        if (mkdir(done.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

std::string autostart_folder() {
    const std::string home = config_home();
    return home.empty() ? std::string() : home + "/autostart";
}

// Earlier versions named the entry after the display name; the name now matches the desktop file,
// and an entry under the old name must not start a second copy or keep the switch on after it.
std::string former_autostart_entry_path() {
    const std::string folder = autostart_folder();
    return folder.empty() ? std::string() : folder + "/" + std::string(CONFIG::APP_NAME) + ".desktop";
}

bool write_autostart_entry(const std::string& entry) {
    const std::string exe = executable_path();
    if (exe.empty() || !create_private_folders(utf8_path(entry).parent_path()))
        return false;
    const std::string name(CONFIG::APP_NAME);
    const std::string lines[] = {
        "[Desktop Entry]",
        "Type=Application",
        "Name=" + name,
        "Comment=Connect to the last n2n virtual LAN at login",
        "Comment[zh_CN]=登录时连接上次的 n2n 虚拟局域网",
        "Icon=" + utf8::ascii_lower(name),
        "Exec=" + linux_internal::autostart_exec(linux_internal::autostart_program(exe)),
        "Terminal=false",
        "X-GNOME-Autostart-enabled=true",
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    replace_file(entry, text);
    return true;
}

bool entry_exists(const std::string& entry) {
    std::error_code ec;
    return !entry.empty() && fs::exists(fs::symlink_status(utf8_path(entry), ec));
}

} // namespace

namespace linux_internal {

// Physical devices come first so that a virtual device that sorts earlier (edge's own "edge0", a
// bridge, a container link) cannot change the code from one run to the next. When no address can
// be read the machine id stands in, marked as a locally administered unicast address; without one
// a fixed address of that kind is used.
std::string machine_code_from(const std::string& net_dir, const std::string& machine_id_file) {
    std::vector<fs::path> devices;
    std::error_code ec;
    for (fs::directory_iterator it(net_dir, ec), end; !ec && it != end; it.increment(ec))
        devices.push_back(it->path());
    std::sort(devices.begin(), devices.end());
    for (const bool physical_only : {true, false}) {
        for (const fs::path& device : devices) {
            if (is_loopback(device) || (physical_only && !fs::exists(device / "device", ec)))
                continue;
            if (const auto address = ethernet_address(first_line(device / "address")))
                return *address;
        }
    }
    std::string id = first_line(machine_id_file);
    if (id.size() >= 12 &&
        std::all_of(id.begin(), id.begin() + 12, [](unsigned char c) { return std::isxdigit(c); })) {
        id = id.substr(0, 12);
        id = utf8::ascii_lower(id);
        const unsigned long first = (std::stoul(id.substr(0, 2), nullptr, 16) & 0xFC) | 0x02;
        static constexpr char hex[] = "0123456789abcdef";
        id[0] = hex[first >> 4];
        id[1] = hex[first & 0xF];
        return id;
    }
    return "020000000000";
}

// Desktop-entry rules: inside double quotes the characters " ` $ \ take a backslash, a percent sign
// is doubled (field codes), and then the general string escapes apply once more, so a literal
// backslash ends up as four.
std::string autostart_exec(const std::string& executable) {
    std::string quoted = "\"";
    for (const char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += "\" auto";
    std::string escaped;
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\t':
            escaped += "\\t";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string autostart_program(const std::string& executable) {
    const fs::path exe = utf8_path(executable);
    const fs::path launcher = exe.parent_path().parent_path().parent_path() / "bin" / exe.filename();
    std::error_code ec;
    if (fs::is_symlink(launcher, ec) && fs::equivalent(launcher, exe, ec))
        return path_utf8(launcher.lexically_normal());
    return executable;
}

std::string autostart_entry_path() {
    const std::string folder = autostart_folder();
    return folder.empty() ? std::string() : folder + "/" + utf8::ascii_lower(CONFIG::APP_NAME) + ".desktop";
}

} // namespace linux_internal

std::string executable_name(std::string_view windows_name) {
    constexpr std::string_view suffix = ".exe";
    if (windows_name.size() >= suffix.size() &&
        windows_name.substr(windows_name.size() - suffix.size()) == suffix)
        windows_name.remove_suffix(suffix.size());
    return std::string(windows_name);
}

std::string executable_path() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

bool is_admin() {
    return geteuid() == 0;
}

bool set_autostart(bool enable) {
    try {
        const std::string entry = linux_internal::autostart_entry_path();
        if (entry.empty())
            return false;
        std::error_code ec;
        if (enable && !write_autostart_entry(entry))
            return false;
        if (!enable)
            fs::remove(utf8_path(entry), ec);
        std::error_code former_ec;
        fs::remove(utf8_path(former_autostart_entry_path()), former_ec);
        return !ec && !former_ec;
    } catch (const std::exception&) {
        return false;
    }
}

bool is_autostart_enabled() {
    return entry_exists(linux_internal::autostart_entry_path()) ||
           entry_exists(former_autostart_entry_path());
}

bool check_tap_interface() {
    std::error_code ec;
    const fs::file_status status = fs::status("/dev/net/tun", ec);
    if (status.type() == fs::file_type::not_found)
        return false;
    if (ec)
        throw std::runtime_error("cannot look for /dev/net/tun: " + ec.message());
    return true;
}

std::string machine_code() {
    static const std::string code = linux_internal::machine_code_from("/sys/class/net", "/etc/machine-id");
    return code;
}

// Shaped like Python's platform.platform(), which gives the Windows form
// "Windows-10-10.0.19045-SP0": system, kernel release, machine and the C library.
std::string os_description() {
    utsname names{};
    if (uname(&names) != 0)
        return "Linux";
    return std::string(names.sysname) + "-" + names.release + "-" + names.machine + "-with-glibc" +
           gnu_get_libc_version();
}

std::string machine_arch_name() {
    utsname names{};
    return uname(&names) == 0 ? std::string(names.machine) : std::string();
}

void set_screen_dpi(double logical_dpi) {
    if (std::isfinite(logical_dpi) && logical_dpi > 0)
        captured_dpi.store(logical_dpi);
}

// Ties go to the even neighbour, as Python's round() does (99 DPI gives 103.12).
double get_windows_scaling() {
    const double dpi = captured_dpi.load();
    if (dpi <= 0)
        throw std::runtime_error("the screen resolution has not been captured");
    return std::nearbyint(dpi / 96.0 * 100.0 * 100.0) / 100.0;
}

AdapterSetup adapter_setup() {
    return AdapterSetup::KernelModule;
}

bool tray_menu_registered() {
    return true;
}

std::optional<std::string> relocated_files_dir(const std::string& toolkit_dir) {
    std::error_code ec;
    const fs::path toolkit = utf8_path(toolkit_dir);
    const fs::path probe = fs::exists(toolkit, ec) ? toolkit : toolkit.parent_path();
    if (access(probe.c_str(), W_OK | X_OK) == 0)
        return std::nullopt;
    const std::string home = config_home();
    if (home.empty())
        return std::nullopt;
    const std::string dir = home + "/" + utf8::ascii_lower(CONFIG::APP_NAME);
    create_private_folders(utf8_path(dir));
    return dir;
}

// Without it edge turns itself into a daemon and writes to syslog instead of its output.
std::string edge_foreground_option() {
    return "-f";
}

void end_process_now(int status) {
    std::fflush(nullptr);
    _exit(status);
}

} // namespace host
