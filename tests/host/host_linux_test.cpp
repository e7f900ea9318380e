#include "host/host.h"
#include "host/host_linux_internal.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <thread>

namespace {

// Keeps an environment variable as it was before the test.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* value = std::getenv(name))
            saved_ = value;
    }
    ~EnvGuard() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

struct Device {
    std::string name;
    std::string address;
    bool physical = false;
    std::string flags = "0x1003";
};

struct MachineCodeCase {
    const char* name;
    std::vector<Device> devices;
    std::optional<std::string> machine_id;
    std::string expected;
};

TEST(MachineCode, ChoosesAStableHardwareAddress) {
    const std::vector<MachineCodeCase> cases = {
        {"loopback skipped, digits lowered",
         {{"lo", "00:00:00:00:00:00", false, "0x9"}, {"eth0", "00:1A:2B:3C:4D:5E", true}},
         std::nullopt,
         "001a2b3c4d5e"},
        {"physical device wins over a virtual one that sorts first",
         {{"edge0", "02:aa:bb:cc:dd:ee"}, {"enp3s0", "d8:5e:d3:01:02:03", true}},
         std::nullopt,
         "d85ed3010203"},
        {"name order among physical devices",
         {{"wlp2s0", "11:11:11:11:11:11", true},
          {"eth1", "22:22:22:22:22:22", true},
          {"eth0", "33:33:33:33:33:33", true}},
         std::nullopt,
         "333333333333"},
        {"virtual devices only: first by name",
         {{"veth1", "0a:00:00:00:00:02"}, {"br0", "0a:00:00:00:00:01"}},
         std::nullopt,
         "0a0000000001"},
        {"zero and non-Ethernet addresses skipped",
         {{"eth0", "00:00:00:00:00:00", true},
          {"ib0", "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0b:ac:f1", true},
          {"tun0", ""},
          {"wlan0", "aa:bb:cc:dd:ee:ff"}},
         std::nullopt,
         "aabbccddeeff"},
        {"no address: machine id as a local unicast address",
         {{"lo", "00:00:00:00:00:00", false, "0x9"}},
         "3d1219c7c4c5404aaa1f6d2a48adfda4\n",
         "3e1219c7c4c5"},
        {"machine id in capitals", {}, "FF00AB00CD00EF00\n", "fe00ab00cd00"},
        {"neither: fixed local address", {}, std::nullopt, "020000000000"},
        {"unusable machine id: fixed local address", {}, "not-hex-at-all\n", "020000000000"},
    };
    for (const MachineCodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::filesystem::path net = dir.path() / "net";
        std::filesystem::create_directories(net);
        for (const Device& device : c.devices) {
            write_bytes((net / device.name / "address").string(), device.address + "\n");
            write_bytes((net / device.name / "flags").string(), device.flags + "\n");
            if (device.physical)
                std::filesystem::create_directories(net / device.name / "device");
        }
        if (c.machine_id)
            write_bytes(dir.file("machine-id"), *c.machine_id);
        EXPECT_EQ(host::linux_internal::machine_code_from(net.string(), dir.file("machine-id")), c.expected);
    }
}

TEST(MachineCode, SameTwelveHexDigitsOnEveryCall) {
    const std::string first = host::machine_code();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{12}"))) << first;
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::string& slot : seen)
        threads.emplace_back([&slot] { slot = host::machine_code(); });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& code : seen)
        EXPECT_EQ(code, first);
}

TEST(Autostart, ExecLineQuotesThePathForDesktopEntries) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/Lanvoy/lanvoy", R"("/opt/Lanvoy/lanvoy" auto)"},
        {"/home/u/my apps/lanvoy", R"("/home/u/my apps/lanvoy" auto)"},
        {"/x$y`z\"w", R"("/x\\$y\\`z\\"w" auto)"},
        {"/a\\b", R"("/a\\\\b" auto)"},
        {"/100%/lanvoy", R"("/100%%/lanvoy" auto)"},
        {"/软件/lanvoy", R"("/软件/lanvoy" auto)"},
    };
    for (const auto& [path, exec] : cases)
        EXPECT_EQ(host::linux_internal::autostart_exec(path), exec) << path;
}

TEST(Autostart, EntryUnderTheConfigHome) {
    EnvGuard xdg("XDG_CONFIG_HOME");
    EnvGuard home("HOME");
    ScratchDir dir;
    const std::string entry = dir.file("config/autostart/lanvoy.desktop");
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);

    EXPECT_FALSE(host::is_autostart_enabled());
    EXPECT_TRUE(host::set_autostart(false)) << "removing an absent entry is success";
    EXPECT_TRUE(host::set_autostart(true));
    EXPECT_TRUE(host::is_autostart_enabled());
    const std::string text = read_bytes(entry);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    for (const char* line : {"Type=Application", "Name=Lanvoy", "Icon=lanvoy",
                             "Comment=Connect to the last n2n virtual LAN at login"})
        EXPECT_NE(text.find("\n" + std::string(line) + "\n"), std::string::npos) << line << " in\n" << text;
    EXPECT_NE(text.find("\nExec=" + host::linux_internal::autostart_exec(host::executable_path()) + "\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(host::set_autostart(false));
    EXPECT_FALSE(host::is_autostart_enabled());
    EXPECT_FALSE(std::filesystem::exists(entry));

    write_bytes(entry, "anything at all");
    EXPECT_TRUE(host::is_autostart_enabled()) << "any existing entry counts";

    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", dir.file("home").c_str(), 1);
    EXPECT_EQ(host::linux_internal::autostart_entry_path(),
              dir.file("home/.config/autostart/lanvoy.desktop"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(host::linux_internal::autostart_entry_path(),
              dir.file("home/.config/autostart/lanvoy.desktop"));

    write_bytes(dir.file("blocker"), "a file where the config folder should be");
    setenv("XDG_CONFIG_HOME", dir.file("blocker").c_str(), 1);
    EXPECT_FALSE(host::set_autostart(true));
    EXPECT_FALSE(host::is_autostart_enabled());
}

// An entry left under the name earlier versions used still counts as switched on, and whichever
// way the switch goes next, at most the current entry remains.
TEST(Autostart, AnEntryUnderTheFormerNameIsTakenOver) {
    EnvGuard xdg("XDG_CONFIG_HOME");
    ScratchDir dir;
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    const std::string former = dir.file("config/autostart/Lanvoy.desktop");
    const std::string current = dir.file("config/autostart/lanvoy.desktop");
    const struct {
        const char* name;
        bool current_present;
        bool enable;
    } cases[] = {
        {"former only, switched on", false, true},
        {"former only, switched off", false, false},
        {"both, switched on", true, true},
        {"both, switched off", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.file("config"));
        write_bytes(former, "[Desktop Entry]\nExec=lanvoy auto\n");
        if (c.current_present)
            write_bytes(current, "[Desktop Entry]\nExec=lanvoy auto\n");
        EXPECT_TRUE(host::is_autostart_enabled());
        EXPECT_TRUE(host::set_autostart(c.enable));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(former)));
        EXPECT_EQ(std::filesystem::exists(current), c.enable);
        EXPECT_EQ(host::is_autostart_enabled(), c.enable);
    }
}

TEST(Autostart, AnInstalledCopyStartsThroughItsLauncherOnThePath) {
    ScratchDir dir;
    const std::string exe = dir.file("usr/lib/lanvoy/lanvoy");
    write_bytes(exe, "");
    const std::string launcher = dir.file("usr/bin/lanvoy");
    std::filesystem::create_directories(dir.file("usr/bin"));
    EXPECT_EQ(host::linux_internal::autostart_program(exe), exe) << "no launcher: a build tree";
    write_bytes(dir.file("usr/lib/other"), "");
    std::filesystem::create_symlink("../lib/other", launcher);
    EXPECT_EQ(host::linux_internal::autostart_program(exe), exe) << "a launcher of something else";
    std::filesystem::remove(launcher);
    std::filesystem::create_symlink("../lib/lanvoy/lanvoy", launcher);
    EXPECT_EQ(host::linux_internal::autostart_program(exe), launcher);
}

TEST(Scaling, CapturedDpiAsPercentWithTwoDecimals) {
    const std::vector<std::pair<double, double>> cases = {
        {96, 100.0},  {110, 114.58}, {120, 125.0}, {144, 150.0},
        {168, 175.0}, {192, 200.0},  {99, 103.12}, // a tie goes to the even neighbour
        {72, 75.0},
    };
    for (const auto& [dpi, percent] : cases) {
        host::set_screen_dpi(dpi);
        EXPECT_DOUBLE_EQ(host::get_windows_scaling(), percent) << dpi;
    }
    host::set_screen_dpi(0);
    host::set_screen_dpi(std::nan(""));
    EXPECT_DOUBLE_EQ(host::get_windows_scaling(), 75.0) << "an unusable figure keeps the last capture";
}

TEST(ScalingDeathTest, ThrowsWhenNothingWasCaptured) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            try {
                host::get_windows_scaling();
            } catch (const std::runtime_error&) {
                std::exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(SystemNames, DescribeThisSystem) {
    const std::string machine = host::machine_arch_name();
    ASSERT_FALSE(machine.empty());
    EXPECT_TRUE(std::regex_match(host::os_description(),
                                 std::regex("Linux-[^ ]+-" + machine + "-with-glibc[0-9]+\\.[0-9]+")))
        << host::os_description();
}

TEST(Names, ExecutableNamesDropTheWindowsSuffix) {
    EXPECT_EQ(host::executable_name("edge_v3_orvane.exe"), "edge_v3_orvane");
    EXPECT_EQ(host::executable_name("WinIPBroadcast.exe"), "WinIPBroadcast");
    EXPECT_EQ(host::executable_name("edge"), "edge");
    EXPECT_EQ(host::executable_name("archive.exe.bak"), "archive.exe.bak");
    EXPECT_EQ(host::edge_foreground_option(), "-f");
}

} // namespace
