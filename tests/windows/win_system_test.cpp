// Session and system operations, each checked against a second source where Windows has one.
// clang-format off
#include "util/Config.h"
#include "host/host.h"
#include "host/machine_address_windows.h"
#include "host/windows_util.h"
#include "windows/WinTestSupport.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <iphlpapi.h>

#include <regex>
#include <set>
// clang-format on

using namespace std::chrono_literals;

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::optional<std::wstring> run_value() {
    wchar_t data[2048];
    DWORD size = sizeof(data);
    const std::wstring name = host::win::widen(CONFIG::APP_NAME);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kRunKey, name.c_str(), RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY, nullptr,
                     data, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(data);
}

void write_run_value(const std::wstring& data) {
    const std::wstring name = host::win::widen(CONFIG::APP_NAME);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// Puts back whatever autostart value the machine had before the test.
class RunValueGuard {
public:
    RunValueGuard() : saved_(run_value()) {}
    ~RunValueGuard() {
        if (saved_)
            write_run_value(*saved_);
        else
            host::set_autostart(false);
    }
    RunValueGuard(const RunValueGuard&) = delete;
    RunValueGuard& operator=(const RunValueGuard&) = delete;

private:
    std::optional<std::wstring> saved_;
};

TEST(Autostart, WriteReadDeleteAndRepeat) {
    RunValueGuard guard;
    EXPECT_TRUE(host::set_autostart(false));
    EXPECT_TRUE(host::set_autostart(false)) << "deleting an absent value is no failure";
    EXPECT_FALSE(host::is_autostart_enabled());
    EXPECT_EQ(run_value(), std::nullopt);

    const std::wstring expected = L"\"" + host::win::widen(host::executable_path()) + L"\" auto";
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(host::set_autostart());
        EXPECT_TRUE(host::is_autostart_enabled());
        EXPECT_EQ(run_value(), std::optional<std::wstring>(expected));
    }

    EXPECT_TRUE(host::set_autostart(false));
    EXPECT_FALSE(host::is_autostart_enabled());
    EXPECT_EQ(run_value(), std::nullopt);
}

TEST(Autostart, AValueInAnyFormCounts) {
    RunValueGuard guard;
    for (const std::wstring data : {L"C:\\unquoted path\\lanvoy.exe", L"anything at all", L""}) {
        write_run_value(data);
        EXPECT_TRUE(host::is_autostart_enabled());
    }
}

bool token_in_administrators() {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                  0, &administrators))
        return false;
    BOOL member = FALSE;
    CheckTokenMembership(nullptr, administrators, &member);
    FreeSid(administrators);
    return member != FALSE;
}

TEST(Session, AdministratorTestAgreesWithTheToken) {
    EXPECT_EQ(host::is_admin(), token_in_administrators());
}

TEST(Session, KeepAwakeAsksForTheSystemOnlyAndLasts) {
    host::prevent_sleep();
    // The call gives back the state it replaces: the one prevent_sleep set.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS),
              static_cast<EXECUTION_STATE>(ES_CONTINUOUS | ES_SYSTEM_REQUIRED));
}

TEST(Display, ScalingAtTheDefaultResolution) {
    if (!wintest::may_disturb_this_machine())
        GTEST_SKIP() << "expects 100 % scaling; set LANVOY_WINDOWS_INTRUSIVE_TESTS=1 to run it here";
    EXPECT_DOUBLE_EQ(host::get_windows_scaling(), 100.0);
}

std::set<std::string> ip_helper_addresses() {
    ULONG size = 0;
    GetAdaptersInfo(nullptr, &size);
    std::vector<unsigned char> buffer(size);
    std::set<std::string> addresses;
    if (size == 0 || GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size) != NO_ERROR)
        return addresses;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        char text[13] = {};
        for (UINT i = 0; i < adapter->AddressLength && i < 6; ++i)
            std::snprintf(text + 2 * i, 3, "%02x", adapter->Address[i]);
        addresses.insert(text);
    }
    return addresses;
}

TEST(Identity, MachineCodeIsAHardwareAddressOfThisHost) {
    const std::string code = host::machine_code();
    EXPECT_TRUE(std::regex_match(code, std::regex("[0-9a-f]{12}"))) << code;
    EXPECT_EQ(host::machine_code(), code);
    const std::set<std::string> addresses = ip_helper_addresses();
    if (addresses.empty())
        EXPECT_EQ(std::stoi(code.substr(0, 2), nullptr, 16) & 0x03, 0x02)
            << "stand-in must be local and unicast";
    else
        EXPECT_EQ(addresses.count(code), 1u) << code;
}

struct AddressCase {
    const char* name;
    std::vector<host::win::AdapterAddress> adapters;
    std::optional<std::uint64_t> chosen;
};

TEST(Identity, MachineAddressPrefersFactoryAddressesOfPhysicalEthernetAndWifi) {
    const std::uint64_t factory_wifi = 0x3c22fb000001, factory_lan = 0x5c260a000002;
    const std::uint64_t random_wifi = 0x0a1b2c3d4e5f; // second-lowest bit of the first byte set
    const std::uint64_t hyperv = 0x00155d000003, bluetooth = 0x001a7d000004;
    const std::vector<AddressCase> cases = {
        {"lowest factory address of two",
         {{factory_lan, true, true}, {factory_wifi, true, true}},
         factory_wifi},
        {"randomised Wi-Fi address loses though lower",
         {{random_wifi, true, true}, {factory_lan, true, true}},
         factory_lan},
        {"virtual switch loses though lower",
         {{hyperv, false, true}, {factory_lan, true, true}},
         factory_lan},
        {"other physical kinds lose though lower",
         {{bluetooth, true, false}, {factory_lan, true, true}},
         factory_lan},
        {"without a preferred one, the lowest of all",
         {{factory_lan, false, true}, {random_wifi, true, true}},
         random_wifi},
        {"zero never counts", {{0, true, true}, {hyperv, false, false}}, hyperv},
        {"no adapters", {}, std::nullopt},
    };
    for (const AddressCase& c : cases)
        EXPECT_EQ(host::win::choose_machine_address(c.adapters), c.chosen) << c.name;
}

TEST(Identity, SystemDescriptionMatchesTheShellsVersion) {
    const std::string description = host::os_description();
    std::smatch parts;
    ASSERT_TRUE(
        std::regex_match(description, parts, std::regex(R"(Windows-([0-9A-Za-z.]+)-(\d+\.\d+\.\d+)-SP\d+)")))
        << description;
    const std::optional<std::string> ver = host::run_command(std::string("ver"));
    ASSERT_TRUE(ver.has_value());
    EXPECT_NE(ver->find(parts[2].str()), std::string::npos) << *ver << " vs " << description;
}

TEST(Identity, ArchitectureNamesAndExecutable) {
    EXPECT_EQ(host::machine_arch_name(), std::string(std::getenv("PROCESSOR_ARCHITECTURE")));
    EXPECT_EQ(host::get_arch(), "x64");
    for (const char* name : {"edge_v3_orvane.exe", "WinIPBroadcast.exe"})
        EXPECT_EQ(host::executable_name(name), name);
    const std::string path = host::executable_path();
    EXPECT_TRUE(path.size() > 20 && path.substr(path.size() - 20) == "\\win_system_test.exe") << path;
    EXPECT_TRUE(wintest::file_exists(path));
}

TEST(TapAdapter, NameRule) {
    const std::vector<std::pair<std::wstring, bool>> cases = {
        {L"TAP-Windows Adapter V9", true},        {L"TAP-Windows Adapter V9 #2", true},
        {L"tap-windows adapter v9", false},       {L"TAP-Windows Adapter V8", false},
        {L"Intel(R) Ethernet Connection", false}, {L"", false},
    };
    for (const auto& [name, match] : cases)
        EXPECT_EQ(host::win::is_tap_adapter_name(name), match) << host::win::narrow(name);
}

bool ip_helper_lists_a_tap_adapter() {
    ULONG size = 0;
    GetAdaptersAddresses(AF_UNSPEC, 0, nullptr, nullptr, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || GetAdaptersAddresses(AF_UNSPEC, 0, nullptr,
                                          reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size))
        return false;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next)
        if (adapter->Description && host::win::is_tap_adapter_name(adapter->Description))
            return true;
    return false;
}

// The management instrumentation query runs for real; a host without a TAP adapter answers false,
// as does the IP helper's list of adapters (which leaves out disabled ones).
TEST(TapAdapter, QueryAgreesWithTheAdapterList) {
    EXPECT_EQ(host::check_tap_interface(), ip_helper_lists_a_tap_adapter());
}

// Wine's firewall object answers like a profile whose firewall is off; no failure text means the
// reading went through the COM object rather than failing into false.
TEST(Firewall, ReadsTheCurrentProfileAndSwitchesOff) {
    if (!wintest::may_disturb_this_machine())
        GTEST_SKIP() << "switches the firewall off; set LANVOY_WINDOWS_INTRUSIVE_TESTS=1 to run it here";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(host::get_firewall_status());
    host::disable_firewall();
    EXPECT_FALSE(host::get_firewall_status());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Desktop, OpensAFileWithItsHandlerWithoutWaiting) {
    wintest::TempDir dir;
    const std::string script = dir.file("open me.cmd");
    const std::string marker = dir.file("opened.txt");
    wintest::write_file(script, "@echo opened> \"" + marker + "\"\r\n");
    EXPECT_TRUE(host::open_with_desktop(script));
    EXPECT_TRUE(wintest::wait_until([&] { return wintest::file_exists(marker); }, 10s));
    EXPECT_FALSE(host::open_with_desktop(dir.file("missing.txt")));
}

} // namespace
