// The connection card: the start/stop button, which hands the page's inputs to the connection
// session and shows what the session reports, and the button that opens the diagnostics window.
#pragma once

#include "edge/EdgeSession.h"

#include "widgets/HeaderCard.h"

#include <QPointer>
#include <QString>

class Card_GroupName;
class Card_LanIP;
class Card_Server;
class PrimaryPushButton;
class PushButton;
class QLabel;

class Card_Buttons : public HeaderCard {
    Q_OBJECT
public:
    Card_Buttons(EdgeSession& session, ::Card_Server* server, ::Card_LanIP* lanip, ::Card_GroupName* group,
                 QWidget* parent = nullptr);

    EdgeSession& session;
    ::Card_Server* serverCard;
    ::Card_LanIP* serverIP;
    ::Card_GroupName* serverGroup;
    PrimaryPushButton* start_btn;
    PushButton* test_btn;
    // Says what to do when no usable edge exists; hidden otherwise.
    QLabel* edge_missing_label;
    QPointer<QWidget> TestToolsWindow;
    // The session's record of the current run's output.
    EdgeOutputRules& Logs;

signals:
    void update_btn_signal(bool enabled);
    void update_dhcp_btn_signal(bool enabled);
    void update_start_button_signal(const QString& text, const QString& icon);
    void update_runstatusicon_signal(bool visible);
    void show_info_signal(const QString& message, bool success);
    void update_vlanip_signal(const QString& text);
    // A secondary window was opened from this card.
    void secondary_window_opened();

public slots:
    // Starts edge when the button reads "启动", stops it otherwise; the session does the work on a
    // worker thread.
    void RunN2N();
    // Edge printed its start marker; the edge the session launched has exited.
    void on_success(bool started);
    void on_finished(bool success, int exit_status);
    void on_update_start_button(const QString& text, const QString& icon);
    void open_testtools_window();
    // The diagnostics window, opened on its Ping page with the address filled in.
    void open_ping(const QString& address);

private:
    void show_running(bool running);
    // While automatic assignment is on, the address field waits for the next assignment.
    void restore_auto_assign_placeholder();
};
