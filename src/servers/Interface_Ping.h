// The server latency window: one ICMP echo per server of the merged list, re-measured on a right
// click; a double click offers a row's server as the one to connect to.
#pragma once

#include "util/WorkerPool.h"

#include "host/host.h"

#include "widgets/SecondaryWindow.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class TableWidget;

// "{ms} ms" with the round-trip time in whole milliseconds (an exact half goes to the even
// neighbour), or "超时" when there was no reply.
QString latency_text(std::optional<double> seconds);

// The host part of a server entry: everything before the first ":", or the whole entry.
QString server_host(const QString& entry);

// Carries measured latencies from the pool's threads to the window. The jobs own it, not the
// window: a report after the window (or the application) has gone finds no connection left.
class LatencyReporter : public QObject {
    Q_OBJECT
signals:
    void measured(int row, const QString& text);
};

class ServersPingBox : public SecondaryWindow {
    Q_OBJECT
public:
    // The echo is replaceable so that tests can decide what each host answers and when.
    explicit ServersPingBox(QWidget* parent = nullptr, host::EchoFunction echo = {});

    TableWidget* ServerPingTable;
    QLabel* Tips;
    // Re-measurements of single rows.
    WorkerPool executor;

public slots:
    void ping_all_servers();
    void ping_row(int row);
    void right_click_ping(const QPoint& pos);
    void handle_double_click(int row, int column);

signals:
    void show_info_signal(const QString& message, bool success);
    // The server entry the user double-clicked, for the connection page to take.
    void server_chosen(const QString& entry);

private:
    // Queues one echo for the row's host on the pool; its text lands in the row on the GUI thread,
    // unless the window has gone by then.
    void measure(WorkerPool& pool, int row);
    void set_latency(int row, const QString& text);

    host::EchoFunction echo_;
    std::shared_ptr<LatencyReporter> reporter_;
    // The first pass's own pool; dropping it (with the window) discards the rows not yet sent.
    std::unique_ptr<WorkerPool> pass_pool_;
};
