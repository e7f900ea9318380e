#pragma once

#include "service/UpdateClient.h"

#include "widgets/Icons.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <atomic>
#include <functional>
#include <vector>

class EdgeSession;
class Interface_Log;
class Interface_Main;
class Interface_Peers;
class Pivot;
class QFrame;
class QStackedWidget;
class QVBoxLayout;
class RoundMenu;
class StateToolTip;
class TapInstaller;

// The application window: four pages behind a tab bar, the tray icon with its menu, hiding to the
// tray on close and minimise, and the only way out ("退出").
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The connection the window shows; created first, so every page can be given it.
    EdgeSession* const session;
    // True until the first start attempt and again after each stop by the user; the clock's
    // watchdog restarts edge only while it is false. Held by the session.
    std::atomic_bool& ManualStop;
    bool First_Tips = false;
    // The `ver` of the announcement on screen, in its JSON type (text or number).
    nlohmann::ordered_json Notice_Ver = "";
    int _left_width = 500;

    QSystemTrayIcon* tray = nullptr;
    RoundMenu* menu = nullptr;
    Pivot* pivot = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QVBoxLayout* vBoxLayout = nullptr;

    Interface_Main* Main_Interface = nullptr;
    Interface_Peers* Peers_Interface = nullptr;
    Interface_Log* Log_Interface = nullptr;
    QFrame* Setting_Interface = nullptr;

    // Present once an adapter installation has started (StartupChecks.cpp).
    QPointer<StateToolTip> stateTooltip;
    QPointer<TapInstaller> installer;

    void addSubInterface(QWidget* widget, const QString& objectName, const QString& text, FluentIcon icon);

    // Starts the start-up checks on a thread of their own and returns at once; called once, as the
    // last step of construction.
    void Init();

    // Whether the desktop offers a system tray now. Tests replace the probe; null restores the
    // platform's answer.
    static bool trayAvailable();
    static void setTrayProbe(std::function<bool()> probe);

signals:
    void showAdminSignal();
    void showTapInstallSignal();
    void showUpdateSignal(const ServiceRecord& record);
    void showNoticeSignal(const ServiceRecord& record);
    void update_tray_icon_signal(bool running);
    // Emitted after the tray has shown a balloon message.
    void tray_balloon_signal(const QString& title, const QString& text);

public slots:
    void open_orvane();
    void on_tray_activated(QSystemTrayIcon::ActivationReason reason);
    // A second start of the application: the window comes back from the tray and to the front.
    void bring_to_front(const QString& activation_token);
    // An invite handed over on the command line or by a later start: the window comes up on the
    // connection page with the "加入邀请" box, which joins only when the user confirms.
    void open_invite(const QString& link);
    void exit_event();
    void on_item_changed(const QString& current);
    void set_tray_icon(bool running);

    void show_admin_message();
    void show_tap_install_message();
    void on_install_finished(bool success);
    void show_update_message(const ServiceRecord& record);
    void show_notice_message(const ServiceRecord& record);
    void on_notice_closed();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Start-up boxes are windows of their own; while this window is hidden (autostart), they wait
    // until the user opens it from the tray instead of popping up over the desktop.
    bool seen() const;
    void when_seen(std::function<void()> prompt);
    void show_pending_prompts();
    std::vector<std::function<void()>> pending_prompts_;
    // What the tray says: whether edge runs, and the member count once the members page knows it.
    bool edge_running_ = false;
    int member_count_ = -1;
    QString trouble_;
    void update_tray_tooltip();

    // The driver kit's installation with its progress panel (show_tap_install_message).
    void install_tap_from_kit();
    void build_tray();
    // Session ↔ connection card ↔ log page ↔ tray, once.
    void wire_session();
    void restore_from_tray();
    void popup_tray_menu();
    void show_page(const QString& routeKey);
};
