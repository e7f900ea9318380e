// A small console program the Windows tests start, copy and rename. It runs a script given as
// arguments, step after step:
//   args ...         prints every following argument as "<arg>" on a line of its own, then ends
//   out TEXT         writes TEXT to standard output at once (escapes \n, \r, \t, \\ and \xHH)
//   err TEXT         the same on standard error
//   sleep MS         waits
//   touch PATH       creates an empty file
//   listen PORT      waits for the datagram "stop" on 127.0.0.1:PORT (printing "listening" first)
//   protect          lets others only watch this process, not end it (as an elevated edge is to a
//                    program without administrator rights), then prints "protected"
//   run              never ends by itself
//   exit N           ends with status N
// Without a script it ends with status 0. Like edge, "--help" alone prints a usage text: the file
// beside the program named like it with ".help" added; without that file it ends with status 1.
// clang-format off
#include "support/Unescape.h"

#include <winsock2.h>

#include <windows.h>

#include <cstdlib>
#include <string>
// clang-format on

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

void write(DWORD stream, const std::string& bytes) {
    DWORD written = 0;
    WriteFile(GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int listen_for_stop(unsigned short port) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    // As edge does, which lets other programs bind the port beside it.
    const BOOL reuse = TRUE;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (handle == INVALID_SOCKET || bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
        return 90;
    write(STD_OUTPUT_HANDLE, "listening\n");
    char buffer[64];
    for (;;) {
        const int got = recv(handle, buffer, sizeof(buffer), 0);
        if (got == 4 && std::string(buffer, 4) == "stop")
            return 0;
    }
}

// Everyone may wait on the process and ask its name; the right to end it is granted to nobody.
void protect() {
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
    alignas(ACL) unsigned char buffer[256];
    auto* acl = reinterpret_cast<ACL*>(buffer);
    InitializeAcl(acl, sizeof(buffer), ACL_REVISION);
    AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, everyone);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    SetKernelObjectSecurity(GetCurrentProcess(), DACL_SECURITY_INFORMATION, &descriptor);
    FreeSid(everyone);
    write(STD_OUTPUT_HANDLE, "protected\n");
}

int print_help(const wchar_t* program) {
    const HANDLE file = CreateFileW((std::wstring(program) + L".help").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        write(STD_OUTPUT_HANDLE, std::string(buffer, got));
    CloseHandle(file);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--help") {
        wchar_t program[MAX_PATH];
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        return print_help(program);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string step = utf8(argv[i]);
        const std::string value = i + 1 < argc ? utf8(argv[i + 1]) : std::string();
        if (step == "args") {
            for (int k = i + 1; k < argc; ++k)
                write(STD_OUTPUT_HANDLE, "<" + utf8(argv[k]) + ">\n");
            return 0;
        }
        if (step == "run") {
            Sleep(INFINITE);
        } else if (step == "out" || step == "err") {
            write(step == "out" ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, unescape(value));
            ++i;
        } else if (step == "sleep") {
            Sleep(static_cast<DWORD>(std::stoul(value)));
            ++i;
        } else if (step == "touch") {
            CloseHandle(CreateFileW(argv[i + 1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            ++i;
        } else if (step == "listen") {
            return listen_for_stop(static_cast<unsigned short>(std::stoul(value)));
        } else if (step == "protect") {
            protect();
        } else if (step == "exit") {
            return std::stoi(value);
        } else {
            write(STD_ERROR_HANDLE, "unknown step " + step + "\n");
            return 99;
        }
    }
    return 0;
}
