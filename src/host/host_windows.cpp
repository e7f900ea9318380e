// Windows implementation of the session and system operations. Processes live in
// process_windows.cpp, sockets and ICMP in net_windows.cpp.

// Winsock comes before anything that includes windows.h, and the IP helper header after it.
// clang-format off
#include <winsock2.h>

// The interface table (MIB_IF_ROW2) is declared only when the IP definitions come first.
#include <ws2tcpip.h>

#include <iphlpapi.h>

#include "util/Config.h"
#include "util/DiagnosticLine.h"
#include "host/host.h"
#include "host/machine_address_windows.h"
#include "host/windows_util.h"

#include <netfw.h>
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wbemidl.h>

#include <cmath>
#include <cstdio>
#include <vector>
// clang-format on

namespace host {

namespace win {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    char code_text[16];
    std::snprintf(code_text, sizeof(code_text), "0x%08lX", static_cast<unsigned long>(code));
    return text.empty() ? std::string("error ") + code_text : narrow(text) + " (" + code_text + ")";
}

std::vector<unsigned char> token_user(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw))
        return {};
    const Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return {};
    return user;
}

bool is_tap_adapter_name(std::wstring_view name) {
    return name.find(L"TAP-Windows Adapter V9") != std::wstring_view::npos;
}

std::optional<std::uint64_t> choose_machine_address(const std::vector<AdapterAddress>& adapters) {
    // The second-lowest bit of the first byte marks an address the system or the user made up.
    constexpr std::uint64_t locally_administered = 0x020000000000ull;
    std::optional<std::uint64_t> factory, any;
    for (const AdapterAddress& adapter : adapters) {
        if (adapter.address == 0)
            continue;
        if (!any || adapter.address < *any)
            any = adapter.address;
        if (adapter.hardware && adapter.ethernet_or_wifi && !(adapter.address & locally_administered) &&
            (!factory || adapter.address < *factory))
            factory = adapter.address;
    }
    return factory ? factory : any;
}

} // namespace win

namespace {

using win::narrow;
using win::widen;

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// COM for the duration of one call on the calling thread. A thread that already runs COM in the
// other threading model can still use the objects asked for here, so that is no failure.
class ComApartment {
public:
    explicit ComApartment(DWORD model) : result_(CoInitializeEx(nullptr, model)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_))
            CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
    HRESULT result() const { return result_; }

private:
    HRESULT result_;
};

template <class T> class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_)
            pointer_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* operator->() const { return pointer_; }
    T* get() const { return pointer_; }
    T** put() { return &pointer_; }
    void** put_void() { return reinterpret_cast<void**>(&pointer_); }

private:
    T* pointer_ = nullptr;
};

class Bstr {
public:
    explicit Bstr(const wchar_t* text) : text_(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return text_; }

private:
    BSTR text_;
};

void check(HRESULT result, const char* what) {
    if (FAILED(result))
        throw std::runtime_error(std::string(what) + ": " + win::system_message(static_cast<DWORD>(result)));
}

std::string quoted_autostart_command() {
    return "\"" + executable_path() + "\" auto";
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hex12(std::uint64_t value) {
    char text[13];
    std::snprintf(text, sizeof(text), "%012llx", static_cast<unsigned long long>(value & 0xFFFFFFFFFFFFull));
    return text;
}

// The hardware address choose_machine_address picks among the host's adapters, whatever the
// order the system lists them in. Loopback and tunnels have none worth taking, and the TAP
// adapter comes and goes with the driver this application installs.
std::optional<std::uint64_t> adapter_machine_address() {
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status = GetAdaptersAddresses(AF_UNSPEC,
                                      GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST |
                                          GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                      nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (status != NO_ERROR)
        return std::nullopt;
    std::vector<win::AdapterAddress> candidates;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        if (adapter->PhysicalAddressLength != 6 || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK ||
            adapter->IfType == IF_TYPE_TUNNEL)
            continue;
        if (adapter->Description && win::is_tap_adapter_name(adapter->Description))
            continue;
        win::AdapterAddress candidate;
        for (ULONG i = 0; i < 6; ++i)
            candidate.address = (candidate.address << 8) | adapter->PhysicalAddress[i];
        candidate.ethernet_or_wifi =
            adapter->IfType == IF_TYPE_ETHERNET_CSMACD || adapter->IfType == IF_TYPE_IEEE80211;
        MIB_IF_ROW2 row{};
        row.InterfaceLuid = adapter->Luid;
        candidate.hardware =
            GetIfEntry2(&row) == NO_ERROR && row.InterfaceAndOperStatusFlags.HardwareInterface;
        candidates.push_back(candidate);
    }
    return win::choose_machine_address(candidates);
}

// Without any adapter the machine's installation identity stands in, marked as a locally
// administered address so it can never collide with a real one.
std::uint64_t machine_guid_address() {
    wchar_t guid[64] = {};
    DWORD size = sizeof(guid);
    const LSTATUS status =
        RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &size);
    const std::uint64_t hash = status == ERROR_SUCCESS ? fnv1a(narrow(guid)) : 0;
    return ((hash & 0xFFFFFFFFFFFFull) | 0x020000000000ull) & ~0x010000000000ull;
}

std::string release_name(const OSVERSIONINFOEXW& version) {
    const bool server = version.wProductType != VER_NT_WORKSTATION;
    const DWORD major = version.dwMajorVersion, minor = version.dwMinorVersion, build = version.dwBuildNumber;
    if (major == 10 && minor == 0) {
        if (!server)
            return build >= 22000 ? "11" : "10";
        if (build >= 26100)
            return "2025Server";
        if (build >= 20348)
            return "2022Server";
        return build >= 17763 ? "2019Server" : "2016Server";
    }
    struct Release {
        DWORD major, minor;
        const char* workstation;
        const char* server;
    };
    static constexpr Release releases[] = {{6, 3, "8.1", "2012ServerR2"},
                                           {6, 2, "8", "2012Server"},
                                           {6, 1, "7", "2008ServerR2"},
                                           {6, 0, "Vista", "2008Server"}};
    for (const Release& release : releases)
        if (release.major == major && release.minor == minor)
            return server ? release.server : release.workstation;
    return std::to_string(major) + "." + std::to_string(minor);
}

} // namespace

// ---- Names -------------------------------------------------------------------------------

std::string executable_name(std::string_view windows_name) {
    return std::string(windows_name);
}

std::string executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

// ---- Session and system ------------------------------------------------------------------

bool is_admin() {
    return IsUserAnAdmin() != FALSE;
}

EdgeRights edge_rights(const std::string&) {
    EdgeRights rights;
    rights.sufficient = rights.superuser = is_admin();
    return rights;
}

std::vector<std::string> protected_install_command(const std::string&) {
    return {};
}

std::vector<std::string> system_edge_candidates() {
    return {};
}

AdapterSetup adapter_setup() {
    return AdapterSetup::DriverKit;
}

// The notification area reports right clicks; the application opens its own menu there.
bool tray_menu_registered() {
    return false;
}

std::optional<std::string> relocated_files_dir(const std::string&) {
    return std::nullopt;
}

bool set_autostart(bool enable) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, run_key, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring name = widen(CONFIG::APP_NAME);
    LSTATUS status;
    if (enable) {
        const std::wstring data = widen(quoted_autostart_command());
        status = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteValueW(key, name.c_str());
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool is_autostart_enabled() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, run_key, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    const std::wstring name = widen(CONFIG::APP_NAME);
    const bool present =
        RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present;
}

void prevent_sleep() {
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

bool check_tap_interface() {
    ComApartment com(COINIT_MULTITHREADED);
    if (!com.usable())
        check(com.result(), "COM");
    ComRef<IWbemLocator> locator;
    check(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                           locator.put_void()),
          "WMI locator");
    ComRef<IWbemServices> services;
    check(locator->ConnectServer(Bstr(L"ROOT\\CIMV2"), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                 services.put()),
          "WMI connect");
    check(CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                            RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
          "WMI security");
    ComRef<IEnumWbemClassObject> adapters;
    check(services->ExecQuery(Bstr(L"WQL"), Bstr(L"SELECT Name FROM Win32_NetworkAdapter"),
                              WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr, adapters.put()),
          "Win32_NetworkAdapter");
    for (;;) {
        ComRef<IWbemClassObject> adapter;
        ULONG returned = 0;
        check(adapters->Next(static_cast<long>(WBEM_INFINITE), 1, adapter.put(), &returned),
              "Win32_NetworkAdapter");
        if (returned == 0)
            return false;
        VARIANT name;
        VariantInit(&name);
        if (SUCCEEDED(adapter->Get(L"Name", 0, &name, nullptr, nullptr))) {
            const bool match =
                V_VT(&name) == VT_BSTR && V_BSTR(&name) && win::is_tap_adapter_name(V_BSTR(&name));
            VariantClear(&name);
            if (match)
                return true;
        }
    }
}

bool get_firewall_status() {
    try {
        ComApartment com(COINIT_APARTMENTTHREADED);
        if (!com.usable())
            check(com.result(), "COM");
        CLSID manager_class;
        check(CLSIDFromProgID(L"HNetCfg.FwMgr", &manager_class), "HNetCfg.FwMgr");
        ComRef<INetFwMgr> manager;
        check(CoCreateInstance(manager_class, nullptr, CLSCTX_ALL, __uuidof(INetFwMgr), manager.put_void()),
              "HNetCfg.FwMgr");
        ComRef<INetFwPolicy> policy;
        check(manager->get_LocalPolicy(policy.put()), "LocalPolicy");
        ComRef<INetFwProfile> profile;
        check(policy->get_CurrentProfile(profile.put()), "CurrentProfile");
        VARIANT_BOOL enabled = VARIANT_FALSE;
        check(profile->get_FirewallEnabled(&enabled), "FirewallEnabled");
        return enabled != VARIANT_FALSE;
    } catch (const std::exception& error) {
        write_diagnostic_line(error.what());
        return false;
    }
}

std::string missing_edge_advice() {
    return "程序文件夹不完整（缺少 toolkit 中的 edge），请重新安装 Lanvoy";
}

std::string firewall_name() {
    return "Windows防火墙";
}

void disable_firewall() {
    run_command(std::string("netsh advfirewall set allprofiles state off"));
}

std::string machine_code() {
    static const std::string code = hex12(adapter_machine_address().value_or(machine_guid_address()));
    return code;
}

std::string os_description() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    // RtlGetVersion tells the truth; GetVersionEx answers what the executable's manifest claims to know.
    const auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (!rtl_get_version || rtl_get_version(&version) != 0)
        return "Windows";
    return "Windows-" + release_name(version) + "-" + std::to_string(version.dwMajorVersion) + "." +
           std::to_string(version.dwMinorVersion) + "." + std::to_string(version.dwBuildNumber) + "-SP" +
           std::to_string(version.wServicePackMajor);
}

std::string machine_arch_name() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return "AMD64";
    case PROCESSOR_ARCHITECTURE_INTEL:
        return "x86";
    case PROCESSOR_ARCHITECTURE_ARM64:
        return "ARM64";
    case PROCESSOR_ARCHITECTURE_ARM:
        return "ARM";
    case PROCESSOR_ARCHITECTURE_IA64:
        return "IA64";
    default:
        return "";
    }
}

// GDI is the source of truth here; the figure the GUI thread captures is not needed.
void set_screen_dpi(double) {}

double get_windows_scaling() {
    HDC screen = GetDC(nullptr);
    if (!screen)
        throw std::runtime_error("GetDC: " + win::system_message(GetLastError()));
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    if (dpi <= 0)
        throw std::runtime_error("GetDeviceCaps(LOGPIXELSX) gave no resolution");
    return std::round(dpi / 96.0 * 100.0 * 100.0) / 100.0;
}

// Windows edge lists the TAP adapters it can use, each with its GUID.
bool edge_help_shows_adapter(const std::string& help_text) {
    return contains_adapter_guid(help_text);
}

// Windows edge stays in the foreground of its own accord.
std::string edge_foreground_option() {
    return "";
}

// Windows edge never changes its user.
std::vector<std::string> edge_user_options() {
    return {};
}

bool open_with_desktop(const std::string& path) {
    // Some handlers are reached through COM; the shell wants an apartment on the calling thread.
    ComApartment com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = widen(path);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

void end_process_now(int status) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    // Not reached: a process that terminates itself does not come back from the call.
    ExitProcess(static_cast<UINT>(status));
}

} // namespace host
