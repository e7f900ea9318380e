// The session's worker objects. Each runs once on a thread of its own (start_detached) and reports
// through queued connections to the session, which Qt drops when the session is gone.
#pragma once

#include "edge/EdgeSession.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

// Speaks for one launched edge on its output reader thread. The reader's callbacks own it, so it
// lives as long as edge's output is read, whether or not the session still exists.
class EdgeRunReporter : public QObject {
    Q_OBJECT
public:
    explicit EdgeRunReporter(std::shared_ptr<EdgeSession::State> state) : state_(std::move(state)) {}

    void on_output(const std::string& line);
    void on_success(bool started);
    void on_finished(bool success, int exit_status);

signals:
    void log_line(const QString& line);
    void connected();
    void address_assigned(const QString& address);
    void address_failed();
    void server_unreachable();
    void started();
    void exited(bool success, int exit_status);
    void failed(const QString& last_words);

private:
    std::shared_ptr<EdgeSession::State> state_;
    // The newest line edge printed, without its time stamp, and what the output said about the
    // failure in the user's words, if anything; both written and read on the reader thread, as is
    // whether edge printed its start marker.
    std::string last_line_;
    std::string explanation_;
    bool started_ = false;
};

class EdgeStartWorker : public QObject {
    Q_OBJECT
public:
    EdgeStartWorker(std::shared_ptr<EdgeSession::State> state, StartInputs inputs,
                    std::shared_ptr<EdgeRunReporter> reporter)
        : state_(std::move(state)), inputs_(std::move(inputs)), reporter_(std::move(reporter)) {}

    void run();

signals:
    void refused(const QString& message);
    void finished();

private:
    void launch_edge();

    std::shared_ptr<EdgeSession::State> state_;
    StartInputs inputs_;
    std::shared_ptr<EdgeRunReporter> reporter_;
};

// Looks for a usable edge once, so that the page can say what is missing before the first start.
class EdgeLookupWorker : public QObject {
    Q_OBJECT
public:
    void run();

signals:
    void missing(const QString& message);
};

class EdgeStopWorker : public QObject {
    Q_OBJECT
public:
    explicit EdgeStopWorker(std::shared_ptr<EdgeSession::State> state) : state_(std::move(state)) {}

    void run();

signals:
    void refused(const QString& message);
    void finished();

private:
    std::shared_ptr<EdgeSession::State> state_;
};
