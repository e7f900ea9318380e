// MainWindow's tray icon and its menu.
#include "util/DiagnosticLine.h"

#include "host/host.h"

#include "config/paths.h"
#include "config/qt_text.h"

#include "widgets/Icons.h"
#include "widgets/Pivot.h"
#include "widgets/RoundMenu.h"
#include "widgets/Theme.h"

#include "pages/Interface_Main.h"
#include "pages/InviteFlow.h"

#include "app/Lanvoy.h"
#include "app/ShellRules.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

#include <exception>

namespace {

std::function<bool()>& tray_probe() {
    static std::function<bool()> probe;
    return probe;
}

QIcon app_icon(bool running) {
    return QIcon(QString::fromStdString(
        resource_path(running ? "Resource/icon/Lanvoy_Running.png" : "Resource/icon/Lanvoy.png")));
}

} // namespace

bool MainWindow::trayAvailable() {
    const auto& probe = tray_probe();
    return probe ? probe() : QSystemTrayIcon::isSystemTrayAvailable();
}

void MainWindow::setTrayProbe(std::function<bool()> probe) {
    tray_probe() = std::move(probe);
}

void MainWindow::build_tray() {
    const QIcon icon = app_icon(false);
    tray = new QSystemTrayIcon(icon, this);
    tray->setToolTip(QStringLiteral("Lanvoy"));
    tray->show();
    connect(tray, &QSystemTrayIcon::activated, this, &MainWindow::on_tray_activated);

    menu = new RoundMenu(QString(), this);
    // A desktop that draws the registered menu itself (GNOME, KDE) shows its own icons of these
    // names in its menu's colours; our glyphs, drawn for a light menu, would vanish on a dark one.
    const auto item = [this](FluentIcon glyph, const char* name, const QString& text) {
        return menu->addAction(fluent_icon_named(glyph, QString::fromLatin1(name), Theme::kText), text);
    };
    connect(item(FluentIcon::Home, "go-home-symbolic", QStringLiteral("Orvane")), &QAction::triggered, this,
            &MainWindow::open_orvane);
    connect(item(FluentIcon::Copy, "edit-copy-symbolic", QStringLiteral("复制邀请")), &QAction::triggered,
            this, [this] {
                const QString message = copy_invite_to_clipboard(this);
                tray->showMessage(app_name(), message, QSystemTrayIcon::NoIcon, 2000);
            });
    connect(item(FluentIcon::People, "system-users-symbolic", QStringLiteral("加入邀请")),
            &QAction::triggered, this, [this] { open_invite(QString()); });
    connect(item(FluentIcon::Close, "application-exit-symbolic", QStringLiteral("退出")), &QAction::triggered,
            this, &MainWindow::exit_event);
    setWindowIcon(icon);
    if (host::tray_menu_registered())
        tray->setContextMenu(menu);
}

void MainWindow::on_tray_activated(QSystemTrayIcon::ActivationReason reason) {
    try {
        if (reason == QSystemTrayIcon::Trigger) {
            restore_from_tray();
        } else if (reason == QSystemTrayIcon::Context && !menu->isVisible()) {
            // Tray hosts that draw no menus (swaybar) ask for it this way; where Qt has shown the
            // registered menu itself on the same click, it is open already.
            popup_tray_menu();
        }
    } catch (const std::exception& e) {
        write_diagnostic_line(std::string("on_tray_activated 出错: ") + e.what());
    }
}

void MainWindow::restore_from_tray() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::bring_to_front(const QString& activation_token) {
    // Qt's Wayland support raises the window with the token it finds here; without one, the
    // compositor may leave the window where it is (on another workspace, say).
    if (!activation_token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activation_token.toUtf8());
    restore_from_tray();
    // Where the desktop refused the focus, the window at least asks for attention.
    QTimer::singleShot(500, this, [this] {
        if (isVisible() && !isActiveWindow())
            QApplication::alert(this);
    });
}

void MainWindow::open_invite(const QString& link) {
    restore_from_tray();
    stackedWidget->setCurrentWidget(Main_Interface);
    pivot->setCurrentItem(Main_Interface->objectName());
    // After the window is on screen, so that the box opens over it.
    QTimer::singleShot(0, this, [this, link] { Main_Interface->join_invite(link); });
}

void MainWindow::popup_tray_menu() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const std::optional<int> bottom =
        screen ? std::optional<int>(screen->availableGeometry().bottom()) : std::nullopt;
    menu->popup(tray_menu_position(QCursor::pos(), bottom, menu->sizeHint().height()));
}

// The clock reports the state every second; the icon is loaded and handed to the tray, and the
// tooltip sent, only when they change.
void MainWindow::set_tray_icon(bool running) {
    if (running != edge_running_)
        tray->setIcon(app_icon(running));
    if (!running)
        member_count_ = -1;
    edge_running_ = running;
    update_tray_tooltip();
}

void MainWindow::update_tray_tooltip() {
    const QString tooltip = tray_tooltip(edge_running_, member_count_, trouble_);
    if (tray->toolTip() != tooltip)
        tray->setToolTip(tooltip);
}
