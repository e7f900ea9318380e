// The application against the real Windows edge (n2n 3.1.1) of the toolkit folder named by
// LANVOY_WINDOWS_TOOLKIT: edge's help in a prefix without network adapters, a start that ends for
// want of a TAP adapter, and a start without its parameter file. Wine has no TAP driver, so no run
// gets further than that. The tests change the network adapters' registry class, so they run only
// under wine.
#include "config/paths.h"
#include "edge/EdgeRunner.h"
#include "edge/EdgeSessionWorkers.h"

#include "windows/WinTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <windows.h>

#include <cstdlib>
#include <mutex>

namespace {

// Where Windows lists its network adapters; a fresh wine prefix lacks the key altogether.
const wchar_t* const kNetworkClass =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// The key as the test wants it; a fresh prefix's state again afterwards.
class NetworkClassKey {
public:
    NetworkClassKey() { remove(); }
    ~NetworkClassKey() { remove(); }
    NetworkClassKey(const NetworkClassKey&) = delete;
    NetworkClassKey& operator=(const NetworkClassKey&) = delete;

    void add() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kNetworkClass, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void remove() { RegDeleteTreeW(HKEY_LOCAL_MACHINE, kNetworkClass); }
};

class RealEdge : public testing::Test {
protected:
    void SetUp() override {
        const char* toolkit = std::getenv("LANVOY_WINDOWS_TOOLKIT");
        if (!toolkit || !*toolkit)
            GTEST_SKIP() << "no Windows toolkit folder (LANVOY_WINDOWS_TOOLKIT)";
        if (!wintest::under_wine())
            GTEST_SKIP() << "changes the registry's network adapter class; runs under wine only";
        wintest::make_dir(dir.file("toolkit"));
        set_app_base_dir(dir.path());
        edge = edge_executable_path();
        wintest::copy_file(std::string(toolkit) + "\\edge_v3_orvane.exe", edge);
    }

    wintest::TempDir dir;
    std::string edge;
    NetworkClassKey network_class;
};

struct Help {
    std::string text;
    int status = -1;
};

Help help_of(const std::string& edge) {
    Help help;
    auto child = host::spawn_merged(edge, {"--help"});
    char buffer[4096];
    for (long count; (count = child->read(buffer, sizeof(buffer))) > 0;)
        help.text.append(buffer, static_cast<std::size_t>(count));
    help.status = child->wait();
    return help;
}

// What one run's reporter said, written on the output reader's thread.
struct Outcome {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> failures;
    std::optional<std::pair<bool, int>> exit;
};

// Runs edge with the parameter file as the connection session does and waits for its exit.
std::shared_ptr<Outcome> run_edge(const std::string& edge, const std::string& conf) {
    auto state = std::make_shared<EdgeSession::State>();
    state->ManualStop = false;
    auto reporter = std::make_shared<EdgeRunReporter>(state);
    auto outcome = std::make_shared<Outcome>();
    QObject::connect(reporter.get(), &EdgeRunReporter::log_line, [outcome](const QString& line) {
        std::lock_guard lock(outcome->mutex);
        outcome->lines.push_back(line.toStdString());
    });
    QObject::connect(reporter.get(), &EdgeRunReporter::failed, [outcome](const QString& message) {
        std::lock_guard lock(outcome->mutex);
        outcome->failures.push_back(message.toStdString());
    });
    QObject::connect(reporter.get(), &EdgeRunReporter::exited, [outcome](bool success, int status) {
        std::lock_guard lock(outcome->mutex);
        outcome->exit = {success, status};
    });
    run_exe_with_output(
        edge, edge_arguments(conf), [reporter](const std::string& line) { reporter->on_output(line); },
        [reporter](bool started) { reporter->on_success(started); },
        [reporter](bool success, int status) { reporter->on_finished(success, status); });
    EXPECT_TRUE(wintest::wait_until(
        [&] {
            std::lock_guard lock(outcome->mutex);
            return outcome->exit.has_value();
        },
        std::chrono::seconds(20)))
        << "edge did not end";
    return outcome;
}

TEST_F(RealEdge, HelpWithoutAdaptersShowsNone) {
    const Help fresh = help_of(edge);
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.text.find("Unable to read registry"), std::string::npos);
    EXPECT_EQ(check_available_tap(), AdapterProbe::Missing);

    network_class.add();
    const Help empty = help_of(edge);
    EXPECT_EQ(empty.status, 0);
    const std::size_t section = empty.text.find("AVAILABLE TAP ADAPTERS");
    ASSERT_NE(section, std::string::npos);
    const std::size_t listing = empty.text.find('\n', empty.text.find("---", section));
    EXPECT_EQ(empty.text.find_first_not_of(" \r\n", listing), std::string::npos)
        << empty.text.substr(section);
    EXPECT_EQ(check_available_tap(), AdapterProbe::Missing);
}

// With a fixed address edge opens its adapter at once, before any supernode answers.
TEST_F(RealEdge, AStartWithoutAnAdapterSaysWhatToInstall) {
    network_class.add();
    const std::string conf = dir.file("toolkit\\edge.conf");
    wintest::write_file(conf, "-l 127.0.0.1:7791\r\n-c Group01\r\n-a 10.99.0.1\r\n-t 5792\r\n");
    const auto outcome = run_edge(edge, conf);
    std::lock_guard lock(outcome->mutex);
    EXPECT_EQ(outcome->failures,
              std::vector<std::string>{"edge 已退出：未找到可用的虚拟网卡（TAP），请先安装 TAP-Windows"});
    ASSERT_FALSE(outcome->lines.empty());
    EXPECT_EQ(outcome->lines.back(), "No Windows tap devices found, did you run tapinstall.exe?")
        << "the log keeps edge's own words";
    EXPECT_EQ(outcome->exit, std::make_optional(std::make_pair(false, 1)));
}

TEST_F(RealEdge, AMissingParameterFileIsNoNormalRun) {
    const auto outcome = run_edge(edge, dir.file("toolkit\\missing.conf"));
    std::lock_guard lock(outcome->mutex);
    EXPECT_EQ(outcome->failures, std::vector<std::string>{
                                     "edge 未启动：参数文件缺失或含有它不认识的参数，edge 只打印了用法说明"});
    EXPECT_EQ(outcome->exit, std::make_optional(std::make_pair(false, 0)));
}

} // namespace
