// The LAN-game tab of the diagnostics window: starting and stopping the broadcast relay
// WinIPBroadcast (and whether it starts with the application), and a note on the adapter metric.
#pragma once

#include <QFrame>

class CheckBox;
class HeaderCard;
class IconBadge;
class PushButton;
class QLabel;

class OnlineGameBox : public QFrame {
    Q_OBJECT
public:
    explicit OnlineGameBox(QWidget* parent = nullptr);

    QLabel* IntroLabel;
    HeaderCard* WinIPBroadcastCard;
    HeaderCard* MetricCard;
    QLabel* WinIPBroadcastStatus;
    IconBadge* WinIPBroadcastStatusIcon_True;
    IconBadge* WinIPBroadcastStatusIcon_False;
    PushButton* WinIPBroadcastBtn;
    CheckBox* WinIPBroadcast_CheckBox;

signals:
    void update_WinIPBroadcastStatus_True_signal(bool visible);
    void update_WinIPBroadcastStatus_False_signal(bool visible);
    void update_WinIPBroadcastBtnText_signal(const QString& text);
    void update_WinIPBroadcastBtn_signal(bool enabled);

public slots:
    // Starts the relay when the button reads "开启", stops it otherwise, on a thread of its own.
    void on_WinIPBroadcastBtn_changed();
    void on_WinIPBroadcast_changed(int state);

private:
    void show_running_state(bool running);
};

// Ends every process running under the relay's image name and waits for each to go.
void stop_winipbroadcast();
