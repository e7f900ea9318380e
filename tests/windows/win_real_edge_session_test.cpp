// What the connection page is told when the real Windows edge (n2n 3.1.1) of the toolkit folder
// named by LANVOY_WINDOWS_TOOLKIT gives up: for want of a TAP adapter, which is as far as any start
// gets under wine (it has no TAP driver), and without its parameter file. Runs only under wine, as
// it changes the registry's network adapter class.
#include "edge/EdgeRunner.h"
#include "edge/EdgeSessionWorkers.h"

#include "windows/WinTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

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

class RealEdgeSession : public testing::Test {
protected:
    void SetUp() override {
        const std::string toolkit_edge = wintest::toolkit_program("edge_v3_orvane.exe");
        if (toolkit_edge.empty())
            GTEST_SKIP() << "no Windows toolkit folder (LANVOY_WINDOWS_TOOLKIT)";
        if (!wintest::under_wine())
            GTEST_SKIP() << "changes the registry's network adapter class; runs under wine only";
        runtime = std::make_unique<wintest::RealEdgeRuntime>(toolkit_edge);
    }

    std::unique_ptr<wintest::RealEdgeRuntime> runtime;
};

// With a fixed address edge opens its adapter at once, before any supernode answers.
TEST_F(RealEdgeSession, AStartWithoutAnAdapterSaysWhatToInstall) {
    runtime->add_network_class();
    const std::string conf = runtime->dir().file("toolkit\\edge.conf");
    wintest::write_file(conf, "-l 127.0.0.1:7791\r\n-c Group01\r\n-a 10.99.0.1\r\n-t 5792\r\n");
    const auto outcome = run_edge(runtime->edge(), conf);
    std::lock_guard lock(outcome->mutex);
    EXPECT_EQ(outcome->failures,
              std::vector<std::string>{"edge 已退出：未找到可用的虚拟网卡（TAP），请先安装 TAP-Windows"});
    ASSERT_FALSE(outcome->lines.empty());
    EXPECT_EQ(outcome->lines.back(), "No Windows tap devices found, did you run tapinstall.exe?")
        << "the log keeps edge's own words";
    EXPECT_EQ(outcome->exit, std::make_optional(std::make_pair(false, 1)));
}

TEST_F(RealEdgeSession, AMissingParameterFileIsNoNormalRun) {
    const auto outcome = run_edge(runtime->edge(), runtime->dir().file("toolkit\\missing.conf"));
    std::lock_guard lock(outcome->mutex);
    EXPECT_EQ(outcome->failures, std::vector<std::string>{
                                     "edge 未启动：参数文件缺失或含有它不认识的参数，edge 只打印了用法说明"});
    EXPECT_EQ(outcome->exit, std::make_optional(std::make_pair(false, 0)));
}

} // namespace
