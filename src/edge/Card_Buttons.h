// The connection controller: the start/stop button with its workers, the callbacks edge's output
// reader calls, and the button that opens the diagnostics window.
#pragma once

#include "edge/EdgeOutput.h"
#include "edge/InputRules.h"

#include "widgets/HeaderCard.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class Card_GroupName;
class Card_LanIP;
class Card_Server;
class PrimaryPushButton;
class PushButton;

class Card_Buttons : public HeaderCard {
    Q_OBJECT
public:
    // What the card shares with its worker threads and with the reader threads of the edges it
    // launched. They hold it, not the card: once the card is gone, their reports are dropped.
    struct Shared;

private:
    // Declared before Logs, which lives in it.
    std::shared_ptr<Shared> shared_;

public:
    Card_Buttons(::Card_Server* server, ::Card_LanIP* lanip, ::Card_GroupName* group,
                 QWidget* parent = nullptr);
    ~Card_Buttons() override;

    ::Card_Server* serverCard;
    ::Card_LanIP* serverIP;
    ::Card_GroupName* serverGroup;
    PrimaryPushButton* start_btn;
    PushButton* test_btn;
    QPointer<QWidget> TestToolsWindow;
    // The current run's output, as far as the output rules still need it; it has a lock of its own.
    EdgeOutputRules& Logs;

    // Callbacks of the edge this card launches; they run on its output reader thread.
    void on_output(const std::string& line);
    void on_success(bool started);
    void on_finished(bool success, int exit_status);

signals:
    void update_btn_signal(bool enabled);
    void update_dhcp_btn_signal(bool enabled);
    void update_start_button_signal(const QString& text, const QString& icon);
    void update_runstatusicon_signal(bool visible);
    void show_info_signal(const QString& message, bool success);
    void update_vlanip_signal(const QString& text);

public slots:
    // Starts edge when the button reads "启动", stops it otherwise; the work runs on a worker thread.
    void RunN2N();
    void on_update_start_button(const QString& text, const QString& icon);
    void open_testtools_window();

private:
    static void start_worker(const std::shared_ptr<Shared>& shared, const StartInputs& inputs);
    static void stop_worker(const std::shared_ptr<Shared>& shared);
    static void launch_edge(const std::shared_ptr<Shared>& shared);
};
