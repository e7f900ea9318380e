// The server latency window: one ICMP echo per server of the merged list, re-measured on a right
// click, and a double click makes a row's server the connection page's current server.
#pragma once

#include "host/host.h"

#include "widgets/SecondaryWindow.h"

#include "servers/WorkerPool.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Card_Server;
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
    explicit ServersPingBox(Card_Server* parent = nullptr, host::EchoFunction echo = {});

    Card_Server* main_window;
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
