// One connection to an n2n LAN as the application runs it: starting and stopping edge on worker
// threads, following its output, the watchdog's restart and the link to the supervision clock. It
// holds no widgets; it reports what happens through value signals, and the views connect to them.
#pragma once

#include "edge/EdgeOutput.h"
#include "edge/InputRules.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class IntervalScheduler;

// Whether the log view follows edge's newest line: written by the log page on the GUI thread, read
// by the clock on the scheduler's thread.
struct LogFollow {
    std::atomic<double> last_scroll_time{0.0};
    std::atomic<bool> log_paused{false};

    // Wall-clock time in seconds with fractions, the unit of last_scroll_time.
    static double now_seconds();
    // Paused, and the last scroll lies more than ten seconds back.
    bool resume_due() const;
};

class EdgeSession : public QObject {
    Q_OBJECT
public:
    // What the session shares with its workers and with the output readers of the edges it
    // launched; they keep it alive, so their work stays valid after the session is gone.
    struct State {
        EdgeOutputRules Logs;
        // True until the first start attempt and again after each stop by the user; the watchdog
        // restarts edge only while it is false.
        std::atomic_bool ManualStop{true};
    };

private:
    // Declared before the references into it.
    std::shared_ptr<State> state_;

public:
    explicit EdgeSession(QObject* parent = nullptr);
    ~EdgeSession() override;

    std::atomic_bool& ManualStop;
    // The current run's output, as far as the output rules still need it; it has a lock of its own.
    EdgeOutputRules& Logs;

    // The scheduler that runs the clock job "MainClockTask", handed over once when the clock is
    // registered. Starts pause the job and edge's start marker resumes it.
    void attach_scheduler(IntervalScheduler& scheduler);
    bool has_scheduler() const;
    // Waits for a tick in progress; no tick runs afterwards. For the exit.
    void shutdown_clock();

    // The log view whose following the clock resumes; may stay unset.
    void set_log_follow(const LogFollow* follow);
    const LogFollow* log_follow() const;

    // These return at once: the work runs on a worker thread and reports through the signals.
    void look_for_edge();
    void start(const StartInputs& inputs);
    void stop();

    // The watchdog's restart, on the scheduler's thread: after half a second the clock job is
    // paused and the view is asked for a start with the inputs on screen.
    void restart();

signals:
    // A start or stop worker has finished, or the clock has seen edge's state: the start button may
    // be used again.
    void ready();
    // A start was refused, or a start or stop failed: the message for the user.
    void refused(const QString& message);
    // Edge printed its start marker: it runs and the button stops it.
    void started();
    // The stop worker has ended every edge.
    void stopped();
    // The edge this session launched has exited, with its exit status.
    void exited(bool success, int exit_status);
    // It exited with an error while nobody had asked it to stop: the message for the user, with
    // the last line edge printed.
    void failed(const QString& message);
    // What the clock found: an edge process runs, or none does.
    void edge_present();
    void edge_absent();
    // No usable edge was found: what was found and what to do, in one line.
    void edge_missing(const QString& message);
    // The watchdog wants edge started again with the inputs on screen.
    void restart_requested();

    // Edge's output as the log page shows it, and what it means.
    void log_line(const QString& line);
    // The clock found the user's scrolling long enough ago for the log to follow again.
    void log_resume_due();
    void connected();
    void address_assigned(const QString& address);
    void address_failed();
    void server_unreachable();

private slots:
    void resume_clock();

private:
    void pause_clock();

    std::atomic<IntervalScheduler*> scheduler_{nullptr};
    std::atomic<const LogFollow*> log_follow_{nullptr};
};
