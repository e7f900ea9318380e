// The members page: who else is on the virtual LAN, at which address, directly or relayed, how
// fast, and when last heard from; kept current while the page is shown and edge runs.
#pragma once

#include "edge/MembersPoller.h"

#include <QWidget>

class QLabel;
class QMenu;
class QStackedWidget;
class TableWidget;

class Interface_Peers : public QWidget {
    Q_OBJECT
public:
    enum Column { Name, VirtualIp, Path, Latency, PublicAddress, LastSeen, ColumnCount };

    // The page owns the poller; tests hand in one with a scripted refresh and echo.
    explicit Interface_Peers(QWidget* parent = nullptr, MembersPoller* poller = nullptr);

    // The menu a right click on the row shows ("复制IP", "Ping"); the caller owns it.
    QMenu* row_menu(int row);
    void copy_ip(int row);

    MembersPoller* poller() const { return poller_; }
    QLabel* status_label() const { return status_; }
    QLabel* empty_label() const { return empty_; }
    TableWidget* table() const { return table_; }
    // Whether the table (not the empty state) is what the page shows.
    bool showing_table() const;

signals:
    // The count after each refresh that found the whole list.
    void member_count_signal(int count);
    // "Ping" from a row's menu, with the row's address.
    void ping_signal(const QString& ip);

public slots:
    // Whether edge runs, as the session's clock learns it: the list is polled only while it does.
    void set_edge_running(bool running);
    void show_view(const MembersView& view);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void show_empty(const QString& text);
    void show_context_menu(const QPoint& position);

    MembersPoller* poller_;
    QLabel* status_;
    QStackedWidget* stack_;
    QLabel* empty_;
    TableWidget* table_;
};
