// The latency window's first pass over 100 servers of which 90 never answer: ten echoes in flight
// with a 1 s time-out should finish in about nine to ten seconds. The echo is simulated (sleep for
// the silent hosts, an immediate answer for the others), so no network is involved.
#include "config/settings.h"

#include "widgets/TableWidget.h"

#include "servers/Interface_Ping.h"

#include "support/TempRuntime.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kServers = 100;
constexpr int kAnswering = 10;

std::optional<double> simulated_echo(const std::string& host, double timeout_seconds) {
    if (host.rfind("up", 0) == 0)
        return 0.005;
    std::this_thread::sleep_for(std::chrono::duration<double>(timeout_seconds));
    return std::nullopt;
}

bool pass_done(const ServersPingBox& window) {
    for (int row = 0; row < window.ServerPingTable->rowCount(); ++row) {
        if (window.ServerPingTable->item(row, 1)->text() == QLatin1String("..."))
            return false;
    }
    return true;
}

void BM_FirstPassNinetySilentServers(benchmark::State& state) {
    TempRuntime runtime;
    QStringList servers;
    for (int i = 0; i < kServers; ++i)
        servers << QStringLiteral("%1%2.example:7654").arg(i < kAnswering ? "up" : "down").arg(i);
    saveSetting("CustomServer", servers.join(',').toStdString());

    for (auto _ : state) {
        auto window = std::make_unique<ServersPingBox>(nullptr, simulated_echo);
        QElapsedTimer clock;
        clock.start();
        // A 10 ms heartbeat on the GUI thread: its longest gap shows whether an echo ever held
        // the event loop up.
        QElapsedTimer beat;
        beat.start();
        qint64 longest_gap_ms = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout,
                         [&] { longest_gap_ms = std::max(longest_gap_ms, beat.restart()); });
        heartbeat.start(10);
        while (!pass_done(*window))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.counters["gui_longest_gap_ms"] = static_cast<double>(longest_gap_ms);
    }
}

BENCHMARK(BM_FirstPassNinetySilentServers)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// The window needs a QApplication for its whole life, so this program brings its own entry.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
