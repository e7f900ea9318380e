// Windows processes: the command shell, the process list, ending processes and the merged-output
// child used by the edge runner.
#include "host/host.h"
#include "host/host_common.h"
#include "host/windows_util.h"

#include <tlhelp32.h>

#include <algorithm>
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
        throw std::runtime_error(narrow(application.empty() ? command_line : application) + ": " +
                                 win::system_message(error));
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

// cmd.exe's /c takes everything after it; the surrounding quotation marks are removed by cmd's own
// rule, so the command line itself stays exactly as given.
std::wstring shell_command_line(const std::wstring& shell, const std::string& command_line) {
    return widen(join_command_line({narrow(shell)})) + L" /c \"" + widen(command_line) + L"\"";
}

std::string read_all(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr))
        bytes.append(buffer, got);
    return bytes;
}

EndOutcome wait_then_kill(HANDLE process, int grace_ms) {
    if (WaitForSingleObject(process, static_cast<DWORD>(std::max(grace_ms, 0))) == WAIT_OBJECT_0)
        return EndOutcome::Ended;
    return TerminateProcess(process, 1) ? EndOutcome::Killed : EndOutcome::Gone;
}

// A process that has exited stays openable while anyone holds a handle to it; it is gone all the same.
Handle open_for_ending(std::int64_t pid) {
    Handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    if (process.valid() && WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
        process.reset();
    return process;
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
std::optional<std::int64_t> find_process(std::string_view image_name, NameMatch match, std::int64_t) {
    const std::string wanted = name_as_matched(image_name, match);
    for (const ProcessInfo& process : list_processes()) {
        if (name_as_matched(process.image_name, match) == wanted)
            return process.pid;
    }
    return std::nullopt;
}

// Windows has no termination request a console program could catch: the request already ends it,
// and the kill after the grace period only matters when the first attempt was refused.
EndOutcome end_process(std::int64_t pid, int grace_ms) {
    const Handle process = open_for_ending(pid);
    if (!process.valid() || !TerminateProcess(process.get(), 1))
        return EndOutcome::Gone;
    return wait_then_kill(process.get(), grace_ms);
}

EndOutcome end_edge_process(std::int64_t pid, std::uint16_t management_port, int grace_ms) {
    const Handle process = open_for_ending(pid);
    if (!process.valid())
        return EndOutcome::Gone;
    send_edge_stop(management_port);
    return wait_then_kill(process.get(), grace_ms);
}

bool start_hidden(const std::string& exe_path, const std::vector<std::string>& args) {
    std::vector<std::string> command{exe_path};
    command.insert(command.end(), args.begin(), args.end());
    try {
        const std::wstring shell = shell_path();
        const PROCESS_INFORMATION created =
            create_process(shell, shell_command_line(shell, join_command_line(command)), nullptr, true);
        CloseHandle(created.hThread);
        CloseHandle(created.hProcess);
        return true;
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

    std::vector<std::string> command{exe_path};
    command.insert(command.end(), args.begin(), args.end());
    const Streams streams{child_input.get(), child_output.get(), child_output.get()};
    const PROCESS_INFORMATION created =
        create_process(widen(exe_path), widen(join_command_line(command)), &streams, false);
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
