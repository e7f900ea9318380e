#include "edge/EdgeSession.h"

#include "util/DetachedWorker.h"
#include "util/DiagnosticLine.h"
#include "util/IntervalScheduler.h"

#include "config/edge_conf.h"
#include "config/paths.h"
#include "edge/AdapterAdvice.h"
#include "edge/EdgeLocator.h"
#include "edge/EdgeRunner.h"
#include "edge/EdgeSessionWorkers.h"

#include <QDateTime>

#include <chrono>
#include <thread>

namespace {

constexpr auto kSettleTime = std::chrono::milliseconds(300);
constexpr auto kRestartDelay = std::chrono::milliseconds(500);
constexpr double kLogResumeSeconds = 10.0;
const char* const kClockJob = "MainClockTask";
const char* const kHelpOnlyMessage = "edge 未启动：参数文件缺失或含有它不认识的参数，edge 只打印了用法说明";

// A log line without the "[yyyy-mm-dd hh:mm:ss] " its reformatting put in front.
std::string without_stamp(const std::string& log_line) {
    constexpr std::size_t stamp_length = 22;
    if (log_line.size() > stamp_length && log_line[0] == '[' && log_line.compare(20, 2, "] ") == 0)
        return log_line.substr(stamp_length);
    return log_line;
}

} // namespace

double LogFollow::now_seconds() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool LogFollow::resume_due() const {
    return log_paused && now_seconds() - last_scroll_time > kLogResumeSeconds;
}

// ---- Workers --------------------------------------------------------------------------------

void EdgeRunReporter::on_output(const std::string& line) {
    const OutputEffects effects = state_->Logs.on_line(line);
    if (!effects.shown)
        return;
    if (effects.connected)
        emit connected();
    if (effects.address_failure)
        emit address_failed();
    if (!effects.assigned_address.empty())
        emit address_assigned(QString::fromStdString(effects.assigned_address));
    if (effects.unreachable)
        emit server_unreachable();
    if (effects.adapter_missing)
        explanation_ = adapter_missing_text();
    if (!effects.log_line.empty())
        last_line_ = without_stamp(effects.log_line);
    emit log_line(QString::fromStdString(effects.log_line));
}

void EdgeRunReporter::on_success(bool) {
    started_ = true;
    write_diagnostic_line("edge.exe 启动成功");
    emit started();
}

void EdgeRunReporter::on_finished(bool success, int exit_status) {
    // Edge answers a missing parameter file or an option it does not know with its usage text and
    // exit status 0, without ever starting: that is no normal run.
    const bool help_only = success && !started_;
    success = success && started_;
    write_diagnostic_line(success ? std::string("edge.exe 正常退出 (code=0)")
                                  : "edge.exe 异常退出 (code=" + std::to_string(exit_status) + ")");
    // The clock soon clears the log page, so an edge that gave up by itself (a bad option, a port in
    // use, no adapter) says why here. A stop by the user ends it with a non-zero status too.
    if (!success && !state_->ManualStop) {
        const std::string message =
            help_only ? std::string(kHelpOnlyMessage)
                      : "edge 已退出：" + (explanation_.empty() ? last_line_ : explanation_);
        write_diagnostic_line(message);
        emit failed(QString::fromStdString(message));
    }
    emit exited(success, exit_status);
}

void EdgeStartWorker::run() {
    bool logs_reset = false;
    // Before the launch: an edge that gives up at once must already count as one nobody stopped.
    state_->ManualStop = false;
    try {
        std::optional<std::string> refusal = edge_missing_message();
        if (!refusal)
            refusal = start_refusal(check_available_tap(), inputs_);
        if (refusal) {
            emit refused(QString::fromStdString(*refusal));
        } else {
            setConnectionFields(
                {inputs_.server, inputs_.group,
                 inputs_.auto_assign ? std::nullopt : std::optional<std::string>(inputs_.ip)});
            state_->Logs.reset();
            logs_reset = true;
            launch_edge();
        }
    } catch (...) {
        write_diagnostic_line("启动失败： " + current_exception_text());
        emit refused(QStringLiteral("启动失败"));
    }
    if (!logs_reset)
        state_->Logs.reset();
    std::this_thread::sleep_for(kSettleTime);
    emit finished();
}

void EdgeStartWorker::launch_edge() {
    const std::shared_ptr<EdgeRunReporter> reporter = reporter_;
    run_exe_with_output(
        edge_executable_path(), edge_arguments(writable_file("edge.conf")),
        [reporter](const std::string& line) { reporter->on_output(line); },
        [reporter](bool started) { reporter->on_success(started); },
        [reporter](bool success, int status) { reporter->on_finished(success, status); });
}

void EdgeLookupWorker::run() {
    if (const auto message = edge_missing_message())
        emit missing(QString::fromStdString(*message));
}

void EdgeStopWorker::run() {
    state_->ManualStop = true;
    try {
        // Where edge is asked to stop through its management port, the port is the one it was given.
        stop_edge_processes(management_endpoint(readConf()).port);
    } catch (...) {
        write_diagnostic_line(current_exception_text());
        emit refused(QStringLiteral("停止失败"));
    }
    state_->Logs.reset();
    std::this_thread::sleep_for(kSettleTime);
    emit finished();
}

// ---- Session --------------------------------------------------------------------------------

EdgeSession::EdgeSession(QObject* parent)
    : QObject(parent), state_(std::make_shared<State>()), ManualStop(state_->ManualStop), Logs(state_->Logs) {
}

EdgeSession::~EdgeSession() = default;

void EdgeSession::attach_scheduler(IntervalScheduler& scheduler) {
    scheduler_ = &scheduler;
}

bool EdgeSession::has_scheduler() const {
    return scheduler_.load() != nullptr;
}

void EdgeSession::shutdown_clock() {
    if (IntervalScheduler* scheduler = scheduler_.load())
        scheduler->shutdown();
}

void EdgeSession::set_log_follow(const LogFollow* follow) {
    log_follow_ = follow;
}

const LogFollow* EdgeSession::log_follow() const {
    return log_follow_.load();
}

void EdgeSession::pause_clock() {
    IntervalScheduler* scheduler = scheduler_.load();
    if (!scheduler) {
        write_diagnostic_line("Pause MainClockTask failed: no scheduler attached");
        return;
    }
    try {
        scheduler->pause_job(kClockJob);
    } catch (...) {
        write_diagnostic_line("Pause MainClockTask failed: " + current_exception_text());
    }
}

void EdgeSession::resume_clock() {
    // An edge launched before the clock exists has nothing to resume.
    if (IntervalScheduler* scheduler = scheduler_.load()) {
        try {
            scheduler->resume_job(kClockJob);
        } catch (...) {
            write_diagnostic_line("Resume MainClockTask failed: " + current_exception_text());
        }
    }
}

void EdgeSession::start(const StartInputs& inputs) {
    pause_clock();
    auto reporter = std::make_shared<EdgeRunReporter>(state_);
    connect(reporter.get(), &EdgeRunReporter::log_line, this, &EdgeSession::log_line);
    connect(reporter.get(), &EdgeRunReporter::connected, this, &EdgeSession::connected);
    connect(reporter.get(), &EdgeRunReporter::address_assigned, this, &EdgeSession::address_assigned);
    connect(reporter.get(), &EdgeRunReporter::address_failed, this, &EdgeSession::address_failed);
    connect(reporter.get(), &EdgeRunReporter::server_unreachable, this, &EdgeSession::server_unreachable);
    connect(reporter.get(), &EdgeRunReporter::started, this, &EdgeSession::started);
    connect(reporter.get(), &EdgeRunReporter::started, this, &EdgeSession::resume_clock);
    connect(reporter.get(), &EdgeRunReporter::exited, this, &EdgeSession::exited);
    connect(reporter.get(), &EdgeRunReporter::failed, this, &EdgeSession::failed);
    connect(reporter.get(), &EdgeRunReporter::exited, this, &EdgeSession::resume_clock);
    // Owned by the reader's callbacks from here on, and released on the reader's thread.
    reporter->moveToThread(nullptr);

    auto worker = std::make_unique<EdgeStartWorker>(state_, inputs, std::move(reporter));
    connect(worker.get(), &EdgeStartWorker::refused, this, &EdgeSession::refused);
    connect(worker.get(), &EdgeStartWorker::finished, this, &EdgeSession::ready);
    start_detached(std::move(worker));
}

void EdgeSession::stop() {
    pause_clock();
    auto worker = std::make_unique<EdgeStopWorker>(state_);
    connect(worker.get(), &EdgeStopWorker::refused, this, &EdgeSession::refused);
    connect(worker.get(), &EdgeStopWorker::finished, this, &EdgeSession::stopped);
    start_detached(std::move(worker));
}

void EdgeSession::look_for_edge() {
    auto worker = std::make_unique<EdgeLookupWorker>();
    connect(worker.get(), &EdgeLookupWorker::missing, this, &EdgeSession::edge_missing);
    start_detached(std::move(worker));
}

void EdgeSession::restart() {
    write_diagnostic_line("重新启动");
    std::this_thread::sleep_for(kRestartDelay);
    pause_clock();
    emit restart_requested();
}
