// The peer-ping tab of the diagnostics window: ten ICMP echoes to an address on the virtual LAN,
// an explanation of the latency between two clients, and the firewall state with a switch-off.
#pragma once

#include "host/host.h"

#include <QFrame>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

class IconBadge;
class LineEdit;
class PrimaryPushButton;
class PushButton;
class QLabel;
class TableWidget;

// The firewall as the page sees it. The defaults are the host's; tests swap them for fakes so that
// they never touch the machine's firewall.
struct FirewallControl {
    std::function<bool()> status;
    std::function<void()> disable;
    // Opens the system's firewall settings for the user; a failure is ignored.
    std::function<void()> open_settings;

    static FirewallControl host();
};

// One ping run: ten echoes, one after the other, each reported as it ends.
class PingThread : public QThread {
    Q_OBJECT
public:
    explicit PingThread(const QString& ip, host::EchoFunction echo = {});

    const QString ip;

    // Ends the run before its next echo.
    void stop();

signals:
    void update_signal(int index, const QString& result);

protected:
    void run() override;

private:
    std::atomic<bool> _running{true};
    host::EchoFunction echo_;
};

// "12.300 ms" for a reply after 0.0123 s; "超时" when there was none.
QString ping_result_text(std::optional<double> seconds);

class PingBox : public QFrame {
    Q_OBJECT
public:
    // The own address on the virtual LAN pre-fills the address field when it is a private one.
    PingBox(const QString& own_address, QWidget* parent, host::EchoFunction echo = {},
            FirewallControl firewall = FirewallControl::host());
    ~PingBox() override;

    LineEdit* PingAddrEdit;
    PrimaryPushButton* PingBtn;
    PushButton* PingStopBtn;
    PushButton* PingIntroBtn;
    TableWidget* PingResultTable;
    PushButton* PingCloseFirewallBtn;
    QLabel* PingCloseFirewallStatusLabel;
    IconBadge* PingCloseFirewallStatusIcon_True;
    IconBadge* PingCloseFirewallStatusIcon_False;
    // "已开启" or "已关闭" beside the badges, so that the state reads without knowing their colours.
    QLabel* firewallStateText;

    // The current run, or the last one until it is released after its thread has ended.
    QPointer<PingThread> ping_thread;

signals:
    void update_icon_true_signal(bool visible);
    void update_icon_false_signal(bool visible);
    void update_pingaddr_signal(const QString& text);
    void show_info_signal(const QString& message, bool success);

public slots:
    void start_ping();
    void stop_ping();
    void showPingIntro();
    void close_firewall();
    void add_ping_result(int index, const QString& result);
    void getvlanip();
    void check_firewall(bool tips = false);

private:
    bool run_under_way() const;
    // Asks before a running firewall is switched off for every profile; true to go ahead.
    bool confirm_switch_off();
    // Stops the current run, waits for its thread, and drops whatever it still has in flight.
    void end_current_run();

    bool firewall_on_ = false;
    QString own_address_;
    host::EchoFunction echo_;
    FirewallControl firewall_;
    // Results carry the number of the run they belong to; any other number is a late one.
    quint64 run_number_ = 0;
};
