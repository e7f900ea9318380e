// Windows processes: the command shell, the process list, ending processes and the merged-output
// child used by the edge runner.
#include "host/host.h"
#include "host/host_common.h"
#include "host/windows_util.h"

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace host {

namespace {

using win::Handle;
using win::narrow;
using win::widen;

struct Streams {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

// Handles meant for one child are inheritable only inside this lock and only while that child is
// created, and each child inherits exactly its own list, so a pipe can never leak into a sibling
// started at the same moment and keep its read end from seeing the end of output.
std::mutex inheritance_mutex;

// ERROR_ELEVATION_REQUIRED, which mingw-w64's headers lack.
constexpr DWORD elevation_required = 740;
constexpr const char* elevation_message = "需要管理员权限才能运行，请以管理员身份运行本程序";

// edge does not read its management port while it is still asking for an address or looking for
// its supernode, so a stop it ignores must not hold the user up for the whole grace period.
constexpr int edge_stop_wait_ms = 1000;

PROCESS_INFORMATION create_process(const std::wstring& application, std::wstring command_line,
                                   const Streams* streams, bool hidden) {
    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof(STARTUPINFOW);
    DWORD flags = CREATE_NO_WINDOW;
    if (hidden) {
        info.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        info.StartupInfo.wShowWindow = SW_HIDE;
    }
    std::vector<HANDLE> inherited;
    std::vector<unsigned char> attributes;
    if (streams) {
        info.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        info.StartupInfo.hStdInput = streams->input;
        info.StartupInfo.hStdOutput = streams->output;
        info.StartupInfo.hStdError = streams->error;
        for (HANDLE handle : {streams->input, streams->output, streams->error})
            if (handle && std::find(inherited.begin(), inherited.end(), handle) == inherited.end())
                inherited.push_back(handle);
    }
    if (!inherited.empty()) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes.resize(size);
        info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (!InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size))
            throw std::runtime_error("InitializeProcThreadAttributeList: " +
                                     win::system_message(GetLastError()));
        if (!UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                       nullptr)) {
            const DWORD error = GetLastError();
            DeleteProcThreadAttributeList(info.lpAttributeList);
            throw std::runtime_error("UpdateProcThreadAttribute: " + win::system_message(error));
        }
        info.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION process{};
    BOOL created;
    DWORD error;
    {
        std::lock_guard lock(inheritance_mutex);
        for (HANDLE handle : inherited)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        created = CreateProcessW(application.empty() ? nullptr : application.c_str(), command_line.data(),
                                 nullptr, nullptr, inherited.empty() ? FALSE : TRUE, flags, nullptr, nullptr,
                                 &info.StartupInfo, &process);
        error = GetLastError();
        for (HANDLE handle : inherited)
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
    if (info.lpAttributeList)
        DeleteProcThreadAttributeList(info.lpAttributeList);
    if (!created)
        throw std::runtime_error(
            narrow(application.empty() ? command_line : application) + ": " +
            (error == elevation_required ? elevation_message : win::system_message(error)));
    return process;
}

Handle open_null(DWORD access) {
    return Handle(
        CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

// The shell named by ComSpec, as Windows itself starts it; its usual place when ComSpec is unset.
std::wstring shell_path() {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = GetEnvironmentVariableW(L"ComSpec", path.data(), static_cast<DWORD>(path.size()));
    if (length >= path.size()) {
        path.resize(length);
        length = GetEnvironmentVariableW(L"ComSpec", path.data(), static_cast<DWORD>(path.size()));
    }
    if (length > 0 && length < path.size()) {
        path.resize(length);
        return path;
    }
    length = GetSystemDirectoryW(path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path + L"\\cmd.exe";
}

// cmd.exe's /c takes everything after it; with /s exactly the outermost quotation marks are
// removed, so the command line itself stays as given. /d skips the AutoRun commands a user may
// have set, whose output would be mixed into ours.
std::wstring shell_command_line(const std::wstring& shell, const std::string& command_line) {
    return widen(join_command_line({narrow(shell)})) + L" /d /s /c \"" + widen(command_line) + L"\"";
}

// cmd.exe expands "%NAME%" even inside quotation marks, and a quotation mark inside an argument
// would end cmd's quoting early: no quoting can carry either through the shell.
bool shell_safe(const std::vector<std::string>& args) {
    return std::none_of(args.begin(), args.end(),
                        [](const std::string& arg) { return arg.find_first_of("\"%") != std::string::npos; });
}

// Whether a program with a narrow main (edge) receives text unchanged through the ANSI code page.
bool fits_ansi_code_page(const std::wstring& text) {
    if (text.empty() || GetACP() == CP_UTF8)
        return true;
    BOOL lost = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0, nullptr, &lost);
    return size > 0 && !lost;
}

// A file's 8.3 short name consists of plain characters whatever the code page; volumes can have
// short names switched off, and then nothing can carry the argument.
std::wstring ansi_safe_argument(const std::string& arg) {
    const std::wstring wide = widen(arg);
    if (fits_ansi_code_page(wide))
        return wide;
    std::wstring short_path(MAX_PATH, L'\0');
    DWORD length = GetShortPathNameW(wide.c_str(), short_path.data(), static_cast<DWORD>(short_path.size()));
    if (length >= short_path.size()) {
        short_path.resize(length);
        length = GetShortPathNameW(wide.c_str(), short_path.data(), static_cast<DWORD>(short_path.size()));
    }
    short_path.resize(length < short_path.size() ? length : 0);
    if (short_path.empty() || !fits_ansi_code_page(short_path))
        throw std::runtime_error("\"" + arg + "\" 含有系统代码页无法表示的字符，且没有短文件名可以代替；" +
                                 "请把程序放到只含英文字母和数字的文件夹中");
    return short_path;
}

std::string read_all(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr))
        bytes.append(buffer, got);
    return bytes;
}

bool wait_for(HANDLE process, int ms) {
    return WaitForSingleObject(process, static_cast<DWORD>(std::max(ms, 0))) == WAIT_OBJECT_0;
}

bool has_image_name(HANDLE process, std::string_view image_name) {
    if (image_name.empty())
        return true;
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &size))
        return false;
    path.resize(size);
    const std::wstring base = path.substr(path.find_last_of(L"\\/") + 1);
    const std::wstring wanted = widen(image_name);
    return CompareStringOrdinal(base.data(), static_cast<int>(base.size()), wanted.data(),
                                static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL;
}

bool same_user(HANDLE process, HANDLE own) {
    const std::vector<unsigned char> theirs = win::token_user(process);
    const std::vector<unsigned char> ours = win::token_user(own);
    return !theirs.empty() && !ours.empty() &&
           EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(ours.data())->User.Sid);
}

// The process to end, opened only to watch it: that right is granted far more often than the right
// to end it, and the open handle keeps its number from being handed to another program meanwhile.
// A process that has exited stays openable while anyone holds a handle to it; it is gone all the same.
struct Watched {
    Handle process;
    bool refused = false; // it may run, but the system does not let us look at it
};

Watched watch_process(std::int64_t pid, std::string_view image_name) {
    if (pid <= 0 || pid > static_cast<std::int64_t>(MAXDWORD))
        return {};
    Handle process(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    if (!process.valid())
        return {Handle(), GetLastError() == ERROR_ACCESS_DENIED};
    if (wait_for(process.get(), 0) || !has_image_name(process.get(), image_name))
        return {};
    return {std::move(process), false};
}

// The termination request. Windows has none a program could catch: it ends the process, and what
// follows the wait only matters when it was not carried out.
EndOutcome terminate(HANDLE watched, std::int64_t pid, int grace_ms) {
    const Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
    if (!process.valid() || !TerminateProcess(process.get(), 1))
        return wait_for(watched, 0) ? EndOutcome::Ended : EndOutcome::Refused;
    return wait_for(watched, grace_ms) ? EndOutcome::Ended : EndOutcome::Killed;
}

// Edge's management interface takes the plain-text command "stop" on 127.0.0.1.
void send_edge_stop(std::uint16_t management_port) {
    try {
        UdpSocket socket;
        socket.open("127.0.0.1", 0, 1.0);
        socket.send_to("127.0.0.1", management_port, {'s', 't', 'o', 'p'});
    } catch (const std::exception&) {
        // Nothing listens, or the socket failed: the kill after the grace period still ends edge.
    }
}

class WindowsChild final : public Child {
public:
    WindowsChild(Handle process, DWORD pid, Handle output)
        : process_(std::move(process)), pid_(pid), output_(std::move(output)) {}

    long read(char* buffer, unsigned long size) override {
        if (!output_.valid())
            return -1;
        DWORD got = 0;
        // A child's zero-length write arrives as an empty successful read, which is not the end.
        while (ReadFile(output_.get(), buffer, size, &got, nullptr))
            if (got > 0)
                return static_cast<long>(got);
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    }

    void close_output() override { output_.reset(); }

    int wait() override {
        WaitForSingleObject(process_.get(), INFINITE);
        DWORD status = 1;
        GetExitCodeProcess(process_.get(), &status);
        return static_cast<int>(status);
    }

    std::int64_t pid() const override { return pid_; }

private:
    Handle process_;
    DWORD pid_;
    Handle output_;
};

} // namespace

// ---- Commands ----------------------------------------------------------------------------

std::string join_command_line(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += ' ';
        // Beyond the program's own rule (spaces and tabs), the command shell's operators are quoted
        // too: run_command hands the line to cmd.exe, which would act on them outside quotes.
        const bool quote = arg.empty() || arg.find_first_of(" \t&|<>^()") != std::string::npos;
        if (quote)
            line += '"';
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes count double only where a quotation mark follows them.
            line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(quote ? backslashes * 2 : backslashes, '\\');
        if (quote)
            line += '"';
    }
    return line;
}

std::optional<std::string> run_command(const std::vector<std::string>& args) {
    if (!shell_safe(args))
        return std::nullopt;
    return run_command(join_command_line(args));
}

std::optional<std::string> run_command(const std::string& command_line) {
    try {
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, nullptr, 0))
            return std::nullopt;
        Handle output(read_end), child_output(write_end);
        Handle nothing_in = open_null(GENERIC_READ), nothing_out = open_null(GENERIC_WRITE);
        const std::wstring shell = shell_path();
        const Streams streams{nothing_in.get(), child_output.get(), nothing_out.get()};
        const PROCESS_INFORMATION created =
            create_process(shell, shell_command_line(shell, command_line), &streams, false);
        Handle process(created.hProcess), thread(created.hThread);
        child_output.reset();
        nothing_in.reset();
        nothing_out.reset();
        const std::string bytes = read_all(output.get());
        WaitForSingleObject(process.get(), INFINITE);
        DWORD status = 1;
        if (!GetExitCodeProcess(process.get(), &status) || status != 0)
            return std::nullopt;
        return command_output_text(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---- Processes ---------------------------------------------------------------------------

std::vector<ProcessInfo> list_processes() {
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.valid())
        throw std::runtime_error("CreateToolhelp32Snapshot: " + win::system_message(GetLastError()));
    std::vector<ProcessInfo> processes;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
         more = Process32NextW(snapshot.get(), &entry))
        processes.push_back({static_cast<std::int64_t>(entry.th32ProcessID), narrow(entry.szExeFile)});
    if (GetLastError() != ERROR_NO_MORE_FILES && processes.empty())
        throw std::runtime_error("Process32First: " + win::system_message(GetLastError()));
    return processes;
}

// One snapshot lists every process with its image name, so there is nothing cheaper to look at first.
std::optional<std::int64_t> find_process(std::string_view image_name, NameMatch match, std::int64_t,
                                         const ProcessFilter& accept) {
    const std::string wanted = name_as_matched(image_name, match);
    for (const ProcessInfo& process : list_processes()) {
        if (name_as_matched(process.image_name, match) == wanted && (!accept || accept(process.pid)))
            return process.pid;
    }
    return std::nullopt;
}

bool is_own_edge(std::int64_t pid, const OwnEdge& edge) {
    if (pid <= 0 || pid > static_cast<std::int64_t>(MAXDWORD))
        return false;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    DWORD session = 0, own_session = 0;
    return process.valid() && has_image_name(process.get(), edge.image_name) &&
           ProcessIdToSessionId(static_cast<DWORD>(pid), &session) &&
           ProcessIdToSessionId(GetCurrentProcessId(), &own_session) && session == own_session &&
           same_user(process.get(), GetCurrentProcess());
}

EndOutcome end_process(std::int64_t pid, int grace_ms, std::string_view image_name) {
    const Watched target = watch_process(pid, image_name);
    if (!target.process.valid())
        return target.refused ? EndOutcome::Refused : EndOutcome::Gone;
    return terminate(target.process.get(), pid, grace_ms);
}

EndOutcome end_edge_process(std::int64_t pid, std::uint16_t management_port, int grace_ms,
                            const OwnEdge& edge) {
    if (!is_own_edge(pid, edge))
        return EndOutcome::Gone;
    // The open handle keeps the number from going to another program while the stop is awaited.
    const Watched target = watch_process(pid, edge.image_name);
    if (!target.process.valid())
        return target.refused ? EndOutcome::Refused : EndOutcome::Gone;
    // Anyone on this machine may bind the port beside edge; the stop goes only to edge itself.
    if (udp_port_held_by(management_port, pid)) {
        send_edge_stop(management_port);
        if (wait_for(target.process.get(), std::min(grace_ms, edge_stop_wait_ms)))
            return EndOutcome::Ended;
    }
    return terminate(target.process.get(), pid, grace_ms);
}

bool requires_elevation(const std::string& exe_path) {
    STARTUPINFOW info{};
    info.cb = sizeof(info);
    PROCESS_INFORMATION process{};
    std::wstring command_line = widen(join_command_line({exe_path}));
    // Created suspended, the program runs not one instruction before it is ended again.
    if (!CreateProcessW(widen(exe_path).c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &info, &process))
        return GetLastError() == elevation_required;
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return false;
}

// A shell that cannot start the program ends soon with a failure status; one that started it
// either waits for it or has ended with status 0. Starting the shell alone can take a second on a
// busy machine.
constexpr DWORD start_check_ms = 2000;

bool start_hidden(const std::string& exe_path, const std::vector<std::string>& args) {
    std::vector<std::string> command{exe_path};
    command.insert(command.end(), args.begin(), args.end());
    if (!shell_safe(command))
        return false;
    try {
        const std::wstring shell = shell_path();
        const PROCESS_INFORMATION created =
            create_process(shell, shell_command_line(shell, join_command_line(command)), nullptr, true);
        const Handle process(created.hProcess), thread(created.hThread);
        if (WaitForSingleObject(process.get(), start_check_ms) != WAIT_OBJECT_0)
            return true;
        DWORD status = 1;
        return GetExitCodeProcess(process.get(), &status) && status == 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<Child> spawn_merged(const std::string& exe_path, const std::vector<std::string>& args) {
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0))
        throw std::runtime_error("CreatePipe: " + win::system_message(GetLastError()));
    Handle output(read_end), child_output(write_end);
    // Standard input stays what it is: the child gets its own copy of ours, or none.
    Handle child_input;
    HANDLE own_input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE copy = nullptr;
    if (own_input && own_input != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), own_input, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS))
        child_input.reset(copy);

    std::wstring command_line = widen(join_command_line({exe_path}));
    for (const std::string& arg : args)
        command_line += L" " + widen(join_command_line({narrow(ansi_safe_argument(arg))}));
    const Streams streams{child_input.get(), child_output.get(), child_output.get()};
    const PROCESS_INFORMATION created = create_process(widen(exe_path), command_line, &streams, false);
    CloseHandle(created.hThread);
    return std::make_unique<WindowsChild>(Handle(created.hProcess), created.dwProcessId, std::move(output));
}

std::string decode_system_codepage(std::string_view bytes) {
    const UINT codepage = GetACP();
    const int size = static_cast<int>(bytes.size());
    // A UTF-8 system code page has no byte-wise structure to walk; its own decoder replaces.
    const DWORD strict = codepage == CP_UTF8 ? 0 : MB_ERR_INVALID_CHARS;
    const int whole = MultiByteToWideChar(codepage, strict, bytes.data(), size, nullptr, 0);
    if (whole > 0 || bytes.empty()) {
        std::wstring text(static_cast<std::size_t>(whole), L'\0');
        MultiByteToWideChar(codepage, strict, bytes.data(), size, text.data(), whole);
        return narrow(text);
    }
    std::wstring text;
    for (std::size_t i = 0; i < bytes.size();) {
        // A double-byte code page's lead byte takes the next byte with it; anything the code page
        // cannot map becomes one replacement character per byte.
        std::size_t length = IsDBCSLeadByteEx(codepage, static_cast<BYTE>(bytes[i])) ? 2 : 1;
        length = std::min(length, bytes.size() - i);
        wchar_t decoded[4];
        const int count = MultiByteToWideChar(codepage, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                              static_cast<int>(length), decoded, 4);
        if (count > 0) {
            text.append(decoded, static_cast<std::size_t>(count));
            i += length;
        } else {
            text += L'\uFFFD';
            ++i;
        }
    }
    return narrow(text);
}

} // namespace host
