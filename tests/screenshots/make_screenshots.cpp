// Draws the screenshots of the README: the connection page connected, the log page, the settings
// page, the diagnostics window and the first-run and refusal boxes, with the fake edge replaying a
// recorded n2n 3.1.1 session in a temporary runtime folder. Run by scripts/screenshots.sh under
// Xvfb; the folder to write to is argv[1].
#include "util/IntervalScheduler.h"

#include "host/host.h"

#include "edge/EdgeLocator.h"

#include "widgets/Buttons.h"
#include "widgets/IconBadge.h"
#include "widgets/InfoBar.h"
#include "widgets/Pivot.h"
#include "widgets/Theme.h"

#include "diagnostics/Interface_Tool.h"
#include "pages/Card_Buttons.h"
#include "pages/Func_UI.h"
#include "pages/Interface_Main.h"
#include "pages/InviteFlow.h"

#include "app/Lanvoy.h"
#include "app/Launch.h"

#include "support/FakeRuntime.h"
#include "support/FakeStartupHost.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <iostream>
#include <utility>

namespace {

bool wait_for(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The wait lets animations, the log and the 2-second notification bars settle.
bool save(QWidget* window, const QDir& folder, const QString& name, int settle_ms = 600) {
    wait_for([] { return false; }, settle_ms);
    const bool saved = window->grab().save(folder.filePath(name));
    std::cout << (saved ? "wrote " : "could not write ") << folder.filePath(name).toStdString() << std::endl;
    return saved;
}

// The "加入邀请" box as a pasted chat line opens it: the changes, the key only as "已包含密钥".
bool save_invite_box(MainWindow& window, const QDir& folder) {
    InviteBox box(
        QStringLiteral("加入我的 Lanvoy 虚拟局域网：服务器 n2n.example.com:7654，小组名称 Friends01，"
                       "自动分配IP，含密钥。用 Lanvoy 打开链接即可加入：lanvoy://join?v=1&server="
                       "n2n.example.com:7654&group=Friends01&auto=1&key=TopSecret9&cipher=aes"),
        &window);
    box.show();
    const bool saved = save(&box, folder, QStringLiteral("invite-box.png"));
    box.reject();
    return saved;
}

// The state bar while the supernode still holds the previous registration of the address; the
// group name shows the "未加密" mark, as the file has no key.
bool save_refusal(MainWindow& window, FakeRuntime& runtime, const QDir& folder) {
    Card_Buttons* buttons = window.Main_Interface->Card_Buttons;
    const auto idle = [buttons] {
        return buttons->start_btn->isEnabled() && buttons->start_btn->text() == QStringLiteral("启动");
    };
    buttons->RunN2N();
    if (!wait_for(idle, 15000))
        return false;
    runtime.write_conf({"-l 127.0.0.1:7654", "-c Group01", "-a 10.99.0.1",
                        "--fake-transcript refused-address-in-use.txt", "--fake-run-forever"});
    buttons->RunN2N();
    if (!wait_for([&window] { return !InfoBar::barsOn(window.Main_Interface).isEmpty(); }, 15000))
        return false;
    return save(&window, folder, QStringLiteral("main-refused.png"), 800);
}

// A start refused for want of an adapter: the probe's help run fails, and where the system lists no
// adapter either (Windows without TAP-Windows) the message says what to install.
bool save_no_adapter(MainWindow& window, FakeRuntime& runtime, const QDir& folder) {
    Card_Buttons* buttons = window.Main_Interface->Card_Buttons;
    buttons->RunN2N();
    if (!wait_for([buttons] { return buttons->start_btn->text() == QStringLiteral("启动"); }, 15000))
        return false;
    qDeleteAll(InfoBar::barsOn(&window));
    runtime.write_conf({"-l 127.0.0.1:7654", "-c Group01", "-a 10.99.0.1", "--fake-help-exit 1"});
    buttons->RunN2N();
    if (!wait_for([&window] { return !InfoBar::barsOn(&window).isEmpty(); }, 15000))
        return false;
    return save(&window, folder, QStringLiteral("main-no-adapter.png"), 300);
}

// A first run without a usable edge: the box says what the locator found (nothing, or an edge of
// another n2n version) and leads to the install steps.
bool save_first_run_without_edge(MainWindow& window, FakeRuntime& runtime, const QDir& folder) {
    // Where the right comes with the user (Windows) the box is never shown: nothing to draw.
    if (!host::edge_rights(std::string()).per_program)
        return true;
    qDeleteAll(InfoBar::barsOn(&window));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray());
    const std::string own_edge = runtime.edge_path();
    std::filesystem::rename(own_edge, own_edge + ".away");
    FakeStartupHost first_run;
    first_run.rights = {host::EdgeRights{.per_program = true}};
    first_run.edge_missing = edge_missing_message();
    first_run.install();
    std::filesystem::rename(own_edge + ".away", own_edge);
    qputenv("PATH", path);
    if (!first_run.edge_missing) {
        std::cerr << "an edge was found: no first-run box to draw" << std::endl;
        return false;
    }

    bool saved = false;
    QTimer::singleShot(800, &window, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            std::cerr << "the first-run box did not open" << std::endl;
            return;
        }
        // The dimmed window with the box drawn where it stands over it.
        QPixmap picture = window.grab();
        QPainter(&picture).drawPixmap(box->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)),
                                      box->grab());
        saved = picture.save(folder.filePath(QStringLiteral("first-run-no-edge.png")));
        std::cout << (saved ? "wrote " : "could not write ") << "first-run-no-edge.png" << std::endl;
        box->close();
    });
    // The start-up prompts wait while the window is minimised, as the refusals above may have left it.
    window.showNormal();
    window.show_admin_message();
    wait_for([&saved] { return saved; }, 3000);
    FakeStartupHost().install();
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Theme::applyToApplication(app);
    if (argc != 2) {
        std::cerr << "usage: make_screenshots OUTPUT_FOLDER" << std::endl;
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    FakeRuntime runtime;
    FakeStartupHost().install();
    runtime.write_conf({"-l 127.0.0.1:7654", "-c Group01", "-a 10.99.0.1",
                        "--fake-transcript connect-static.txt", "--fake-run-forever"});

    IntervalScheduler scheduler;
    MainWindow window;
    start_application(window, scheduler, StartMode::Auto);
    window.show();
    Interface_Main* page = window.Main_Interface;
    if (!wait_for([&] { return page->Card_Server->run_status->isVisible(); }, 15000)) {
        std::cerr << "the fake edge did not reach 连接成功" << std::endl;
        window.exit_event();
        return 1;
    }
    bool saved = save(&window, folder, QStringLiteral("main-connected.png"), 2500);
    const std::pair<const char*, const char*> pages[] = {{"Log_Interface", "log.png"},
                                                         {"Setting_Interface", "settings.png"}};
    for (const auto& [page_name, file] : pages) {
        window.pivot->setCurrentItem(QString::fromLatin1(page_name));
        saved = save(&window, folder, QString::fromLatin1(file)) && saved;
    }
    window.pivot->setCurrentItem(QStringLiteral("Main_Interface"));

    auto* tools = new TestTools(page->Card_LanIP->vlanip_edit->text());
    tools->show();
    saved = save(tools, folder, QStringLiteral("diagnostics.png")) && saved;
    tools->close();

    saved = save_invite_box(window, folder) && saved;
    saved = save_refusal(window, runtime, folder) && saved;
    saved = save_no_adapter(window, runtime, folder) && saved;
    saved = save_first_run_without_edge(window, runtime, folder) && saved;

    window.exit_event();
    scheduler.shutdown();
    return saved ? 0 : 1;
}
