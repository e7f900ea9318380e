#include "app/StartupChecks.h"

#include "util/Config.h"
#include "util/DetachedWorker.h"
#include "util/DiagnosticLine.h"
#include "util/WorkerThreads.h"

#include "host/host.h"

#include "config/paths.h"
#include "config/settings.h"
#include "edge/AdapterAdvice.h"
#include "edge/EdgeLocator.h"
#include "service/DeviceRecord.h"
#include "service/UpdateClient.h"

#include "widgets/InfoBar.h"
#include "widgets/StateToolTip.h"
#include "widgets/Theme.h"

#include "pages/Prompts.h"

#include "app/Lanvoy.h"
#include "app/TapInstaller.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <cmath>
#include <mutex>

namespace {

std::mutex host_mutex;

StartupHost& installed_host() {
    static StartupHost host = real_startup_host();
    return host;
}

// The announcement request describes the screen; only the GUI thread may ask Qt about it.
void capture_primary_screen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize physical = screen->size() * screen->devicePixelRatio();
    set_primary_screen_size(physical.width(), physical.height());
    host::set_screen_dpi(screen->logicalDotsPerInch());
}

void report_rights(QWidget* window, bool ran, const host::EdgeRights& rights) {
    if (rights.sufficient)
        show_info_bar(window, QStringLiteral("已授予 edge 网络管理权限"), true);
    else if (!ran)
        show_info_bar(window, QStringLiteral("未能授予权限：已取消或失败"), false);
    else
        show_one_button_prompt(window, QStringLiteral("权限提醒"), missing_rights_text(rights),
                               QStringLiteral("确定"));
}

// pkexec waits for the user's password in the desktop's own agent, so it runs off the GUI thread;
// the answer comes back through the application object, which outlives the window.
void grant_edge_rights(QWidget* window, const std::vector<std::string>& command) {
    worker_threads::start([ops = startup_host(), command, target = QPointer<QWidget>(window)] {
        const bool ran = ops.run_command(command).has_value();
        const host::EdgeRights after = ops.edge_rights();
        QMetaObject::invokeMethod(qApp, [target, ran, after] {
            if (target)
                report_rights(target, ran, after);
        });
    });
}

// Without the driver kit nothing can be installed from here: the user is told what to fetch.
void offer_adapter_download(QWidget* window) {
    if (show_one_button_prompt(window, QStringLiteral("虚拟网卡提醒"),
                               QString::fromStdString(adapter_install_advice()), QStringLiteral("手动安装")))
        startup_host().open_with_desktop(std::string(adapter_download_url()));
}

// A first run without edge: the box is titled by what is missing, says what was found instead (an
// n2n 1.x, say) and leads to the install steps.
void offer_edge_install_steps(QWidget* window) {
    const QString text = QString::fromStdString(startup_host().edge_missing().value_or(std::string()));
    if (show_two_button_prompt(window, QStringLiteral("未找到 edge 程序"), text,
                               QStringLiteral("查看安装说明"), QStringLiteral("关闭")))
        startup_host().open_with_desktop(std::string(CONFIG::LINUX_INSTALL_URL));
}

} // namespace

StartupHost real_startup_host() {
    return {
        .is_admin = [] { return host::edge_rights(locate_edge().path).sufficient; },
        .check_tap_interface = host::check_tap_interface,
        .edge_rights = [] { return host::edge_rights(locate_edge().path); },
        .edge_missing = edge_missing_message,
        .adapter_setup = host::adapter_setup,
        .check_update = check_update,
        .run_winipbroadcast = host::run_winipbroadcast,
        .check_notice = check_notice,
        .run_command = [](const std::vector<std::string>& args) { return host::run_command(args); },
        .get_arch = host::get_arch,
        .open_with_desktop = host::open_with_desktop,
    };
}

void set_startup_host(StartupHost host) {
    std::lock_guard lock(host_mutex);
    installed_host() = std::move(host);
}

StartupHost startup_host() {
    std::lock_guard lock(host_mutex);
    return installed_host();
}

StartupTask::StartupTask(StartupHost host) : host_(std::move(host)) {}

void StartupTask::run() {
    try {
        if (host_.is_admin())
            write_diagnostic_line("正在已管理员权限运行");
        else
            emit admin_missing();

        if (host_.check_tap_interface())
            write_diagnostic_line("已安装虚拟网卡");
        else
            emit tap_missing();

        if (const auto record = host_.check_update())
            emit update_offered(*record);

        if (readBoolSetting("WinIPBroadcast"))
            host_.run_winipbroadcast(resource_path("toolkit/WinIPBroadcast.exe"));

        if (const auto record = host_.check_notice())
            emit notice_offered(*record);
    } catch (...) {
        write_diagnostic_line(current_exception_text());
    }
}

void MainWindow::Init() {
    capture_primary_screen();
    auto task = std::make_unique<StartupTask>(startup_host());
    connect(task.get(), &StartupTask::admin_missing, this, &MainWindow::showAdminSignal,
            Qt::QueuedConnection);
    connect(task.get(), &StartupTask::tap_missing, this, &MainWindow::showTapInstallSignal,
            Qt::QueuedConnection);
    connect(task.get(), &StartupTask::update_offered, this, &MainWindow::showUpdateSignal,
            Qt::QueuedConnection);
    connect(task.get(), &StartupTask::notice_offered, this, &MainWindow::showNoticeSignal,
            Qt::QueuedConnection);
    start_detached(std::move(task));
}

void MainWindow::show_admin_message() {
    const host::EdgeRights rights = startup_host().edge_rights();
    if (rights.per_program && rights.edge_path.empty()) {
        // A box over no window looks like a crash.
        when_seen([this] { offer_edge_install_steps(this); });
        return;
    }
    if (!rights.per_program) {
        show_one_button_prompt(this, QStringLiteral("权限提醒"),
                               QStringLiteral("本工具需要以 管理员权限 运行\n否则将无法正常组建虚拟局域网"),
                               QStringLiteral("确定"));
        return;
    }
    const QString content = missing_rights_text(rights);
    if (rights.capability || rights.grant_command.empty()) {
        show_one_button_prompt(this, QStringLiteral("权限提醒"), content, QStringLiteral("确定"));
        return;
    }
    if (show_two_button_prompt(this, QStringLiteral("权限提醒"), content, QStringLiteral("授予权限"),
                               QStringLiteral("取消")))
        grant_edge_rights(this, rights.grant_command);
}

void MainWindow::show_tap_install_message() {
    if (startup_host().adapter_setup() == host::AdapterSetup::KernelModule) {
        when_seen([this] {
            show_one_button_prompt(this, QStringLiteral("虚拟网卡提醒"),
                                   QString::fromStdString(tun_missing_text()), QStringLiteral("确定"));
        });
        return;
    }
    if (!TapInstaller::kit_present()) {
        when_seen([this] { offer_adapter_download(this); });
        return;
    }
    install_tap_from_kit();
}

void MainWindow::install_tap_from_kit() {
    constexpr int panelWidth = 200;
    stateTooltip = new StateToolTip(QString(), QString(), this);
    stateTooltip->setContentVisible(false);
    stateTooltip->setFixedSize(panelWidth, 38);
    stateTooltip->move(static_cast<int>(std::floor((width() - panelWidth) / 2.0)), 30);
    stateTooltip->show();

    // Not owned by the window: an installation still running at exit is abandoned, not waited for.
    installer = new TapInstaller(startup_host());
    connect(installer, &TapInstaller::update_signal, stateTooltip, &StateToolTip::setTitle,
            Qt::QueuedConnection);
    connect(installer, &TapInstaller::finished_signal, this, &MainWindow::on_install_finished,
            Qt::QueuedConnection);
    connect(installer, &QThread::finished, installer, &QObject::deleteLater);
    installer->start();
}

void MainWindow::on_install_finished(bool success) {
    if (stateTooltip)
        stateTooltip->setTitle(success ? QStringLiteral("安装成功") : QStringLiteral("安装失败"));
    if (!success) {
        when_seen([this] {
            if (show_one_button_prompt(this, QStringLiteral("虚拟网卡安装失败，请自行安装"),
                                       QStringLiteral("注意：\n手动安装时，最后一步会显示日志及错误信息\n"
                                                      "请收集报错信息搜索解决"),
                                       QStringLiteral("手动安装")))
                startup_host().open_with_desktop(TapInstaller::manual_installer_path());
        });
    }
    if (stateTooltip)
        stateTooltip->setState(true);
}

void MainWindow::show_update_message(const ServiceRecord& record) {
    show_update_prompt(this, record);
}

void MainWindow::show_notice_message(const ServiceRecord& record) {
    // The version keeps its JSON type in the settings file: the service's next answer is compared
    // with it as a JSON value, and a number stored as text would never match again.
    Notice_Ver = record.json.value("ver", nlohmann::ordered_json(""));
    InfoBar* bar = InfoBar::create(FluentIcon::Flag, QString(), record_text(record, "content"), this,
                                   Qt::Horizontal, true, InfoBar::kForever, InfoBarPosition::Top);
    bar->setCustomBackgroundColor(Theme::kSuccessBackground, Theme::kSuccessBackground);
    // The text comes from the web service: its links open only as web pages, never as local files
    // or other programs' handlers.
    bar->contentLabel()->setOpenExternalLinks(false);
    connect(bar->contentLabel(), &QLabel::linkActivated, this,
            [](const QString& link) { open_web_address(link); });
    connect(bar, &InfoBar::closed, this, &MainWindow::on_notice_closed);
}

void MainWindow::on_notice_closed() {
    try {
        saveSetting("Notice", Notice_Ver);
    } catch (...) {
        write_diagnostic_line(current_exception_text());
    }
    write_diagnostic_line("InfoBar 已关闭！");
}
