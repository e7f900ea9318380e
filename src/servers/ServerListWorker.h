// One click of a server manager tab: fetches or saves a list on a thread of its own (start_detached)
// and reports through queued signals, which the tab connects with itself as receiver so that
// reports arriving after the window has gone are dropped.
#pragma once

#include "servers/ServerListFetch.h"

#include <QObject>

#include <functional>

class ServerListWorker : public QObject {
    Q_OBJECT
public:
    using Job = std::function<FetchOutcome()>;

    explicit ServerListWorker(Job job);

    void run();

signals:
    // The received entries one per line; only when a list arrived.
    void update_list_signal(const QString& text);
    // Only when the outcome carries a message.
    void show_info_signal(const QString& message, bool success);
    // Always emitted last, with true.
    void update_btn_signal(bool enabled);

private:
    Job job_;
};
