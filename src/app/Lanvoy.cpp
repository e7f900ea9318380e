#include "app/Lanvoy.h"

#include "util/Config.h"

#include "config/qt_text.h"
#include "config/settings.h"
#include "edge/EdgeSession.h"

#include "widgets/Pivot.h"
#include "widgets/Theme.h"

#include "pages/Interface_Log.h"
#include "pages/Interface_Main.h"
#include "pages/Interface_Peers.h"
#include "pages/Interface_Setting.h"

#include "app/ShellRules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include <utility>

MainWindow::MainWindow() : session(new EdgeSession(this)), ManualStop(session->ManualStop) {
    // Fixed: only the page switch changes the size; window managers offer no resize or maximise.
    setFixedSize(500, 400);
    setWindowTitle(app_name());
    Theme::setThemeColor(Theme::kThemeColor);
    // A close button only. Without CustomizeWindowHint the decorations Qt draws itself (Wayland)
    // would add minimise and maximise buttons whatever the flags ask for.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The window hides instead of closing, so the last hidden window must not end the process.
    QApplication::setQuitOnLastWindowClosed(false);

    build_tray();

    pivot = new Pivot(this);
    stackedWidget = new QStackedWidget(this);
    vBoxLayout = new QVBoxLayout(this);

    Main_Interface = new Interface_Main(*session, this);
    Peers_Interface = new Interface_Peers(this);
    Log_Interface = new Interface_Log(this);
    Setting_Interface = new Interface_Setting(this);

    addSubInterface(Main_Interface, QStringLiteral("Main_Interface"), QStringLiteral("Lanvoy"),
                    FluentIcon::Home);
    addSubInterface(Peers_Interface, QStringLiteral("Peers_Interface"), QStringLiteral("网络成员"),
                    FluentIcon::People);
    addSubInterface(Log_Interface, QStringLiteral("Log_Interface"), QStringLiteral("运行日志"),
                    FluentIcon::Info);
    addSubInterface(Setting_Interface, QStringLiteral("Setting_Interface"), QStringLiteral("软件设置"),
                    FluentIcon::Settings);

    vBoxLayout->addWidget(pivot);
    vBoxLayout->addWidget(stackedWidget);
    vBoxLayout->setContentsMargins(20, 20, 20, 20);
    stackedWidget->setCurrentWidget(Main_Interface);
    pivot->setCurrentItem(Main_Interface->objectName());

    wire_session();
    session->look_for_edge();

    connect(pivot, &Pivot::currentItemChanged, this, &MainWindow::show_page);
    connect(pivot, &Pivot::currentItemChanged, this, &MainWindow::on_item_changed);
    connect(this, &MainWindow::update_tray_icon_signal, this, &MainWindow::set_tray_icon,
            Qt::QueuedConnection);
    connect(this, &MainWindow::showAdminSignal, this,
            [this] { when_seen([this] { show_admin_message(); }); });
    connect(this, &MainWindow::showTapInstallSignal, this, &MainWindow::show_tap_install_message);
    connect(this, &MainWindow::showUpdateSignal, this, [this](const ServiceRecord& record) {
        when_seen([this, record] { show_update_message(record); });
    });
    connect(this, &MainWindow::showNoticeSignal, this, &MainWindow::show_notice_message);

    Init();
}

MainWindow::~MainWindow() = default;

// A minimised window is visible to Qt but not to the user: a box opened over it would bring it up
// by itself, as if the application had been opened.
bool MainWindow::seen() const {
    return isVisible() && !isMinimized();
}

void MainWindow::when_seen(std::function<void()> prompt) {
    if (seen())
        prompt();
    else
        pending_prompts_.push_back(std::move(prompt));
}

void MainWindow::show_pending_prompts() {
    if (pending_prompts_.empty() || !seen())
        return;
    // After the window is on screen, so that the boxes open over it.
    QTimer::singleShot(0, this, [this] {
        if (!seen())
            return;
        const auto prompts = std::exchange(pending_prompts_, {});
        for (const auto& prompt : prompts)
            prompt();
    });
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    show_pending_prompts();
}

void MainWindow::addSubInterface(QWidget* widget, const QString& objectName, const QString& text,
                                 FluentIcon icon) {
    add_pivot_page(pivot, stackedWidget, widget, objectName, text, icon);
}

void MainWindow::show_page(const QString& routeKey) {
    show_pivot_page(stackedWidget, routeKey);
}

void MainWindow::on_item_changed(const QString& current) {
    setFixedSize(window_width_for(current, _left_width), height());
}

void MainWindow::open_orvane() {
    QDesktopServices::openUrl(QUrl(qstr(CONFIG::HOME_URL)));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    // Without a tray nothing could bring a hidden window back or reach "退出": closing quits.
    if (!trayAvailable()) {
        exit_event();
        return;
    }
    hide();
    if (!First_Tips) {
        tray->showMessage(app_name(), QStringLiteral("程序已最小化"), QSystemTrayIcon::NoIcon, 1000);
        First_Tips = true;
        emit tray_balloon_signal(app_name(), QStringLiteral("程序已最小化"));
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized() && trayAvailable()) {
        hide();
        // A window hidden while minimised would be mapped minimised again by the next show, and then
        // hidden again at once: it could never come back from the tray.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        return;
    }
    show_pending_prompts();
}

void MainWindow::wire_session() {
    session->set_log_follow(Log_Interface);
    // The log page's signals may be emitted from any thread; they queue their own work.
    connect(session, &EdgeSession::log_line, Log_Interface, &Interface_Log::append_log_signal,
            Qt::DirectConnection);
    connect(session, &EdgeSession::log_resume_due, Log_Interface, &Interface_Log::resume_log_signal,
            Qt::DirectConnection);
    const auto show_idle = [this] {
        emit update_tray_icon_signal(false);
        emit Log_Interface->clear_log_signal(QString());
    };
    connect(session, &EdgeSession::stopped, this, show_idle);
    connect(session, &EdgeSession::edge_absent, this, show_idle);
    connect(session, &EdgeSession::edge_present, this, [this] { emit update_tray_icon_signal(true); });
    connect(Main_Interface, &Interface_Main::secondary_window_opened, Log_Interface,
            &Interface_Log::restyle_for_secondary_window);
    const auto peers_running = [this](bool running) {
        return [peers = Peers_Interface, running] { peers->set_edge_running(running); };
    };
    connect(session, &EdgeSession::stopped, Peers_Interface, peers_running(false));
    connect(session, &EdgeSession::edge_absent, Peers_Interface, peers_running(false));
    connect(session, &EdgeSession::edge_present, Peers_Interface, peers_running(true));
    connect(Peers_Interface, &Interface_Peers::member_count_signal, this, [this](int count) {
        member_count_ = count;
        update_tray_tooltip();
    });
    connect(Peers_Interface, &Interface_Peers::ping_signal, Main_Interface, &Interface_Main::open_ping);
    connect(Peers_Interface->poller(), &MembersPoller::member_notice, this, [this](const QString& text) {
        if (member_notices_enabled())
            tray->showMessage(app_name(), text, QSystemTrayIcon::NoIcon, 3000);
    });
    connect(Main_Interface, &Interface_Main::trouble_changed, this, [this](const QString& trouble) {
        trouble_ = trouble;
        update_tray_tooltip();
    });
}

void MainWindow::exit_event() {
    session->shutdown_clock();
    tray->hide();
    // Not quit(): Qt asks every window to close first and drops the quit when one stays open, and
    // this window only hides itself, which also ends the round before the others are asked. With
    // the diagnostics window open the program would live on with no window and no tray icon.
    QApplication::exit(0);
}
