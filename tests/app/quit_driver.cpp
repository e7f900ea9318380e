// The application as main() runs it, driven like a user who opens the diagnostics window, starts a
// NAT test and a ping, and quits from the tray. Not a test by itself: quit_test runs it and watches
// how long the process outlives the quit.
//   quit_driver BASE_DIR STUN_SERVER PING_ADDRESS running|finished
// BASE_DIR is the runtime folder to use; "running" quits while the NAT test still waits for the
// server, "finished" once the test and the ping have both reported. The line "quitting" comes just
// before the quit.
#include "config/paths.h"

#include "widgets/Buttons.h"
#include "widgets/ComboBox.h"
#include "widgets/LineEdit.h"
#include "widgets/RoundMenu.h"
#include "widgets/TableWidget.h"
#include "widgets/TextEdits.h"

#include "diagnostics/Interface_Tool.h"
#include "diagnostics/NATTestBox.h"
#include "diagnostics/PingBox.h"
#include "pages/Card_Buttons.h"
#include "pages/Interface_Main.h"

#include "app/Entry.h"
#include "app/Lanvoy.h"

#include "support/FakeStartupHost.h"

#include <QAction>
#include <QTimer>

#include <iostream>
#include <string>

namespace {

constexpr int kPollMs = 50;
constexpr int kPingEchoes = 10;

TestTools* open_diagnostics(MainWindow& window) {
    Card_Buttons* card = window.Main_Interface->Card_Buttons;
    card->test_btn->click();
    return qobject_cast<TestTools*>(card->TestToolsWindow.data());
}

void quit_from_tray(MainWindow& window) {
    for (QAction* action : window.menu->actions()) {
        if (action->text() == QStringLiteral("退出")) {
            std::cout << "quitting" << std::endl;
            action->trigger();
            return;
        }
    }
    std::cout << "no quit entry in the tray menu" << std::endl;
}

// Starts both runs and quits once ready() says so.
void drive(MainWindow& window, const QString& stun_server, const QString& ping_address,
           bool wait_for_results) {
    TestTools* tools = open_diagnostics(window);
    NATTestBox* nat = tools->Setting_Interface;
    nat->StunServerEdit->setCurrentText(stun_server);
    nat->StunTestBtn->click();
    PingBox* ping = tools->PingBox;
    ping->PingAddrEdit->setText(ping_address);
    ping->PingBtn->click();

    const auto ready = [nat, ping, wait_for_results] {
        const int rows = ping->PingResultTable->rowCount();
        if (!wait_for_results)
            return rows > 0;
        return rows == kPingEchoes && nat->StunTestBtn->isEnabled();
    };
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, ready] {
        if (!ready())
            return;
        poll->stop();
        quit_from_tray(window);
    });
    poll->start(kPollMs);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: quit_driver BASE_DIR STUN_SERVER PING_ADDRESS running|finished" << std::endl;
        return 2;
    }
    set_app_base_dir(argv[1]);
    // Quiet start-up checks: no prompt over the window, no request to the maker's service.
    FakeStartupHost().install();
    // As on a desktop with a tray: closing the window hides it there.
    MainWindow::setTrayProbe([] { return true; });
    const QString stun_server = QString::fromLocal8Bit(argv[2]);
    const QString ping_address = QString::fromLocal8Bit(argv[3]);
    const bool wait_for_results = std::string(argv[4]) == "finished";
    int app_argc = 1;
    run_application(app_argc, argv,
                    [&](MainWindow& window) { drive(window, stun_server, ping_address, wait_for_results); });
}
