// Every operating-system facility the application needs, behind one Qt-free interface.
// host_linux.cpp and host_windows.cpp (with their companions) implement it; CMake picks one set.
// Text is UTF-8 in std::string throughout.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// ---- Names -------------------------------------------------------------------------------

// The application names executables the Windows way ("edge_v3_orvane.exe"); on other systems
// the suffix is dropped. This is the only place that rule lives.
std::string executable_name(std::string_view windows_name);

// Absolute path of the running executable.
std::string executable_path();

// ---- Session and system ------------------------------------------------------------------

bool is_admin();

// What edge needs to set up its virtual network device, as this system grants it.
struct EdgeRights {
    // "Administrator rights" in the application's sense: edge can configure its device.
    bool sufficient = false;
    // Whether the right is given to the edge program rather than to the whole application (Linux).
    // Then the parts below make it up: the effective user is root; the edge file (edge_path, empty
    // when there is none) holds cap_net_admin among its permitted file capabilities; the TUN/TAP
    // device opens for reading and writing. Windows fills only sufficient and superuser.
    bool per_program = false;
    std::string edge_path;
    bool superuser = false;
    bool capability = false;
    bool tun_device = false;
    // Where the edge file, or a folder on its resolved path, could be replaced by someone other
    // than root (not owned by root, or writable by its group or others); empty when nobody can.
    // The capability is then not offered: it would go to whatever program is put there later.
    std::string replaceable_place;
    // The command that gives edge its right once, with the user's consent ("pkexec
    // /usr/sbin/setcap ..."); empty where the system offers none (Windows elevates the whole
    // application instead), when there is no edge to give it to, or when its place is replaceable.
    std::vector<std::string> grant_command;
};
EdgeRights edge_rights(const std::string& edge_path);
// In place of the grant for an edge in a replaceable place: the command that installs it where
// only root can change it; empty where places are never replaceable (Windows).
std::vector<std::string> protected_install_command(const std::string& edge_path);

// What a user without a usable edge does about it, in this system's terms: on Linux, install an
// n2n 3.x edge and grant it its right; on Windows, where edge comes with the application, reinstall.
std::string missing_edge_advice();

// Further places to look for an n2n edge when the application's own is absent, in order: every
// folder of PATH, then the system's usual ones. Empty where the application ships its own only.
std::vector<std::string> system_edge_candidates();

// How a missing virtual network adapter is put right: the driver kit beside the application
// (Windows), or the kernel's TUN module, which only the user's system can load (Linux).
enum class AdapterSetup { DriverKit, KernelModule };
AdapterSetup adapter_setup();

// Whether the tray icon must carry its menu itself. Some tray hosts (StatusNotifierItem) never
// report a right click and show only a menu the application registered with the icon.
bool tray_menu_registered();

// Where the files the application writes go when the folder beside it cannot take them (an
// installed copy): the user's own configuration folder for the application, created on demand.
// Nothing where the files always stay beside the application (Windows), or while toolkit_dir is
// writable.
std::optional<std::string> relocated_files_dir(const std::string& toolkit_dir);
bool set_autostart(bool enable = true);
bool is_autostart_enabled();
void prevent_sleep();
// Throws std::runtime_error when the system cannot be asked.
bool check_tap_interface();
// "x64" for a 64-bit build, "x32" otherwise.
std::string get_arch();
bool get_firewall_status();
// The firewall get_firewall_status and disable_firewall act on, as the user knows it: "Windows防火墙";
// on Linux "防火墙（ufw）" or "防火墙（firewalld）" for the one installed, else "防火墙".
std::string firewall_name();
void disable_firewall();
// 12 lowercase hex digits, the same for every call within a run.
std::string machine_code();
// Operating-system description joined with hyphens (e.g. "Windows-10-10.0.19045-SP0") and the
// machine name the system reports (e.g. "AMD64", "x86_64"), for the device record.
std::string os_description();
std::string machine_arch_name();

// Display scaling in percent, rounded to two decimals. The GUI thread captures the logical DPI
// once (set_screen_dpi); workers then read the cached figure. Throws when nothing can be read.
void set_screen_dpi(double logical_dpi);
double get_windows_scaling();

// Opens a file with the desktop's default handler as a separate program, without waiting.
bool open_with_desktop(const std::string& path);

// The bare option edge needs on this system to stay in the foreground and print to its standard
// output ("-f" where edge would otherwise become a daemon), or "" where it has none.
std::string edge_foreground_option();

// Options after the parameter file that keep edge running as the user who starts it. n2n's Linux
// edge switches to the account "nobody" once its device is set up, which only root may do, so an
// ordinary user's edge (holding only cap_net_admin) would give up there; it is told to keep that
// user's own ids instead. Empty for root, and where edge never switches.
std::vector<std::string> edge_user_options();

// ---- One running copy per user -----------------------------------------------------------

// The single-instance socket (a name for QLocalServer) and the lock file that orders two starts.
struct InstanceNames {
    std::string socket;
    std::string lock;
};
// This user's names for base_name, in a place only this user may use. Linux: in $XDG_RUNTIME_DIR
// when that is a folder of this user's closed to everyone else, else in <temporary folder>/<app>-<uid>,
// created 0700 and refused when it belongs to another user or is open to others. Windows: a pipe
// name holding the user's SID, the lock in the user's temporary folder. Throws std::runtime_error
// saying why there is no such place.
InstanceNames instance_names(std::string_view base_name);

// Whether the process at the other end of a connected local socket (QLocalSocket's descriptor) runs
// as this process's user. Windows: not asked; the pipe's name and access list keep it to the user.
bool local_peer_is_current_user(std::intptr_t descriptor);

// Whether something exists at path (a socket left behind, say) that belongs to another user, and
// so is never ours to remove. Windows: pipe names are no files; always false.
bool owned_by_another_user(const std::string& path);

// ---- Commands ----------------------------------------------------------------------------

// Runs through the system shell without a window; stdout only, no stdin, no time limit. Windows:
// the shell's AutoRun commands are skipped, and a list holding an argument with a quotation mark
// or "%" gives nothing, as cmd.exe would expand "%NAME%" even inside quotation marks.
// Exit status 0 gives the output decoded as UTF-8 (invalid bytes dropped), CR LF and CR turned
// into LF, trimmed; anything else gives nothing.
std::optional<std::string> run_command(const std::vector<std::string>& args);
std::optional<std::string> run_command(const std::string& command_line);

// Quoting used by run_command for a list: POSIX shell words on Linux, the Windows
// argument rules on Windows.
std::string join_command_line(const std::vector<std::string>& args);

// ---- Processes ---------------------------------------------------------------------------

struct ProcessInfo {
    std::int64_t pid = 0;
    std::string image_name; // as the system reports it, with ".exe" on Windows
};

// Throws std::runtime_error when the process list cannot be read at all; processes that vanish
// or deny access while being read are skipped.
std::vector<ProcessInfo> list_processes();

enum class NameMatch { Exact, IgnoreCase };
bool process_running(std::string_view image_name, NameMatch match);

// A running process with the image name, or nothing. A first_pid above 0 is looked at before the
// others (a process the caller started or found before). Cheap enough to run every second: on
// Linux the executable is resolved only where the kernel's short name agrees, that name is read
// afresh for first_pid and new processes but for the others only once in twenty calls (a process
// that turned into the wanted program without a new id is found within twenty calls), and /proc is
// listed again only when a process has started since. Throws std::runtime_error when the process
// list cannot be read at all.
// accept, when given, is asked only about processes of that name and may rule them out.
using ProcessFilter = std::function<bool(std::int64_t pid)>;
std::optional<std::int64_t> find_process(std::string_view image_name, NameMatch match,
                                         std::int64_t first_pid = 0, const ProcessFilter& accept = {});

// What tells the application's own edge from any other program of that name: another user's edge,
// an n2n service of the system, an edge in a container or a program that merely calls itself edge.
struct OwnEdge {
    std::string image_name;     // the located edge's file name
    std::string executable;     // the located edge's absolute path
    std::string parameter_file; // the parameter file the application starts it with
};

// Whether pid is such an edge. Linux: its real and effective user ids are ours, its executable is
// edge.executable (an edge holding a capability we lack hides its executable from us; then its
// argv[0] must be the path we start it as) and an argument after the program is
// edge.parameter_file. Windows: it runs under this process's user, in this session, as
// edge.image_name.
bool is_own_edge(std::int64_t pid, const OwnEdge& edge);

// Whether the UDP port on 127.0.0.1 is held, and held only, by sockets of ours: any socket that
// could receive datagrams sent there, or answer from there, counts. Linux: every such socket
// belongs to this user id. Windows: every such socket belongs to the process owner_pid. Edge sets
// SO_REUSEADDR on its management port, so another user can bind it beside edge and answer in its
// place.
bool udp_port_held_by(std::uint16_t port, std::int64_t owner_pid);

// Refused: the process still runs and the system did not let us end it (it belongs to another user
// or runs elevated).
enum class EndOutcome { Ended, Killed, Gone, Refused };
// Asks the process to end, waits up to grace_ms, then kills it without waiting for the kill.
// "Gone" covers a process that vanished at any step. With an image_name, the process is acted on
// only while it still runs under that name: a number read from the process list earlier may have
// been freed and handed to another program since, which is then left alone and counts as gone.
EndOutcome end_process(std::int64_t pid, int grace_ms = 5000, std::string_view image_name = {});

// Ends an edge process while it is still our own (is_own_edge, looked at again before each step);
// any other process counts as gone. On Windows a console program cannot catch any termination
// request, so edge is first sent its management command "stop" (UDP to 127.0.0.1 on
// management_port, only while that port is held by this very edge), which lets it unregister from
// its supernode. edge does not read that port while it is still starting up, so the stop is waited
// for at most a second before the termination request; elsewhere this is end_process.
EndOutcome end_edge_process(std::int64_t pid, std::uint16_t management_port, int grace_ms,
                            const OwnEdge& edge);

// Ends this process at once with status, after flushing the C streams: no destructor, exit handler
// or library clean-up runs, and nothing waits for another thread. Windows: the process terminates
// itself, since ExitProcess first runs every library's detach code, which can wait without end for
// a thread it has just stopped (a thread pool counting a job that will never finish). Linux: _exit.
[[noreturn]] void end_process_now(int status);

// Whether the system refuses to start the program for this user because its manifest asks for
// administrator rights the process does not hold (newer edge builds ship such a manifest).
bool requires_elevation(const std::string& exe_path);

bool check_winipbroadcast_running();
void run_winipbroadcast(const std::string& exe_path);
// Starts a program through the shell with its window hidden, without waiting for it; false on
// failure, which includes a shell that ends at once with a failure status (the program is missing
// or the system refused it). Arguments the shell would expand (a quotation mark or "%") are
// refused, on Windows as in run_command.
bool start_hidden(const std::string& exe_path, const std::vector<std::string>& args);

// A child whose stdout and stderr share one pipe. The handle owns the read end and the process.
class Child {
public:
    virtual ~Child() = default;
    // Blocks for at least one byte; 0 at end of output, -1 on error.
    virtual long read(char* buffer, unsigned long size) = 0;
    // Closes the read end; further output of the child is discarded by the system.
    virtual void close_output() = 0;
    // Waits without a time limit and gives the exit status (a killed process gives a non-zero one).
    virtual int wait() = 0;
    virtual std::int64_t pid() const = 0;
};

// Starts exe_path with args, no console window, stdin not redirected, working directory
// inherited. Throws std::runtime_error (with the system's message) when it cannot be created.
// Windows: edge reads its arguments in the ANSI code page, so an argument that code page cannot
// carry (a Chinese folder on an English system) is passed as its 8.3 short path; when it has none
// the start is refused with a message saying so.
// Once the read end is closed the child's writes fail quietly: it keeps running without a reader.
std::unique_ptr<Child> spawn_merged(const std::string& exe_path, const std::vector<std::string>& args);

// Decodes bytes that are not UTF-8 with the system's ANSI code page (Linux: the locale's
// charset when it is not UTF-8, else Latin-1), undecodable bytes becoming U+FFFD.
std::string decode_system_codepage(std::string_view bytes);

// Whether text holds an adapter GUID: 8-4-4-4-12 hexadecimal digits of either case, standing as a
// whole word, so that a longer run of hexadecimal digits does not count.
bool contains_adapter_guid(const std::string& text);

// Whether edge's help output shows an adapter that edge can use. Windows: the text holds at least
// one adapter GUID. Linux: edge's help lists no
// adapters, so the text must be non-empty and /dev/net/tun must open for reading and writing.
bool edge_help_shows_adapter(const std::string& help_text);

// ---- Network -----------------------------------------------------------------------------

// One ICMP echo to a host name or address (IPv4 or IPv6). Round-trip time in seconds, or nothing
// on time-out, resolution failure or any other failure.
std::optional<double> icmp_echo(const std::string& host, double timeout_seconds);
// The shape of icmp_echo, for windows that let tests answer in its place.
using EchoFunction = std::function<std::optional<double>(const std::string& host, double timeout_seconds)>;

// Raised by UdpSocket for a failure the STUN probe must tell apart from others.
struct NetTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct NetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Endpoint {
    std::string address; // dotted IPv4
    std::uint16_t port = 0;

    bool operator==(const Endpoint&) const = default;
};

// IPv4 UDP socket for the STUN probe.
class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // SO_REUSEADDR, the given time-out for each send and receive, then bind. Throws NetError.
    // On Windows reuse lets a second socket share the port and take datagrams meant for the
    // first, so callers keep to one socket per port at a time.
    void open(const std::string& local_address, std::uint16_t local_port, double timeout_seconds);
    void close();
    // Resolves host now. Returns false when the name cannot be resolved; throws NetTimeout when
    // the send does not complete in time and NetError on any other failure. target, when given,
    // receives the address the name resolved to, so that answers can be told from strays.
    bool send_to(const std::string& host, std::uint16_t port, const std::vector<std::uint8_t>& data,
                 Endpoint* target = nullptr);
    // One datagram of at most max_size bytes, or nothing on time-out or receive failure. wait_seconds,
    // when given, replaces the socket's receive time-out for this call (a caller with a deadline
    // waits only for what is left of it).
    std::optional<std::vector<std::uint8_t>> receive(std::size_t max_size, Endpoint* sender = nullptr,
                                                     std::optional<double> wait_seconds = std::nullopt);

private:
    std::intptr_t fd_;
};

// Datagrams exchanged with one UDP port on 127.0.0.1 (edge's management port). The socket is
// connected to that port, so the system hands over nothing sent from any other; its receive buffer
// is as large as the system lets this process make it, since edge answers with one datagram per row
// in a single burst.
class LoopbackExchange {
public:
    // Throws NetError.
    explicit LoopbackExchange(std::uint16_t port);
    ~LoopbackExchange();
    LoopbackExchange(const LoopbackExchange&) = delete;
    LoopbackExchange& operator=(const LoopbackExchange&) = delete;

    // Throws NetError.
    void send(std::string_view datagram);
    // Hands datagrams that have come to take, each cut to max_size bytes: at least one, and where
    // the system reads several at once (Linux) as many more as are queued or come within a moment
    // after a read that left room. False when none came within wait_seconds. The bytes are valid
    // only during the call of take.
    bool receive(std::size_t max_size, double wait_seconds,
                 const std::function<void(std::string_view datagram)>& take);
    // Datagrams the system dropped for want of room in the receive buffer since the exchange
    // began, as far as the datagrams received so far tell (Linux: SO_RXQ_OVFL); always 0 where
    // the system does not count them.
    std::uint64_t dropped() const { return dropped_; }

private:
    std::intptr_t fd_;
    std::uint64_t dropped_ = 0;
};

// The local IPv4 address the system would use to reach host:port (connects a UDP socket and
// reads its name); nothing when the host cannot be resolved or reached.
std::optional<std::string> local_address_toward(const std::string& host, std::uint16_t port);

struct Neighbour {
    std::string ip;  // dotted IPv4
    std::string mac; // "AA:BB:CC:DD:EE:FF", upper case
};

// The IPv4 neighbours (ARP entries) with a known hardware address on the named interface, or on
// every interface when the name is "". Windows names an interface by its connection name or by
// its "{GUID}", as edge's "-d" does. Empty when the table cannot be read.
std::vector<Neighbour> neighbour_table(const std::string& interface_name);

} // namespace host
