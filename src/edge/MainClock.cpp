#include "edge/MainClock.h"

#include "util/IntervalScheduler.h"

#include "host/host.h"

#include "config/settings.h"
#include "edge/Card_Buttons.h"
#include "edge/EdgeRunner.h"

#include "widgets/CheckBox.h"

#include "pages/Interface_Log.h"
#include "pages/Interface_Main.h"

#include "app/Lanvoy.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace {

constexpr auto kRestartDelay = std::chrono::milliseconds(500);
constexpr double kLogResumeSeconds = 10.0;
const char* const kClockJob = "MainClockTask";

Interface_Main* connection_page(MainWindow& window) {
    auto* page = qobject_cast<Interface_Main*>(window.Main_Interface);
    if (!page)
        throw std::logic_error("the main window holds no connection page");
    return page;
}

void show_edge_absent(Interface_Main* page, Interface_Log* log_page, MainWindow* window) {
    Card_Buttons* buttons = page->Card_Buttons;
    emit window->update_tray_icon_signal(false);
    emit buttons->update_dhcp_btn_signal(true);
    emit buttons->update_start_button_signal(QStringLiteral("启动"), QStringLiteral("PLAY"));
    emit log_page->clear_log_signal(QString());
    Card_LanIP* lanip = page->Card_LanIP;
    QMetaObject::invokeMethod(
        lanip,
        [lanip, buttons] {
            if (lanip->make_dhcp_btn->isChecked())
                emit buttons->update_vlanip_signal(kAutoAssignPlaceholder);
        },
        Qt::QueuedConnection);
}

void restart_edge(Interface_Main* page) {
    std::cout << "重新启动\n" << std::flush;
    std::this_thread::sleep_for(kRestartDelay);
    IntervalScheduler* scheduler = page->scheduler.load();
    if (!scheduler)
        throw std::runtime_error("no scheduler attached");
    scheduler->pause_job(kClockJob);
    QMetaObject::invokeMethod(page->Card_Buttons, &Card_Buttons::RunN2N, Qt::QueuedConnection);
}

} // namespace

void MainClockTask(Interface_Main* main_page, Interface_Log* log_page, MainWindow* window) {
    try {
        if (check_edge_running()) {
            emit main_page->Card_Buttons->update_start_button_signal(QStringLiteral("停止"),
                                                                     QStringLiteral("POWER_BUTTON"));
            emit window->update_tray_icon_signal(true);
        } else {
            show_edge_absent(main_page, log_page, window);
            if (readBoolSetting("WatchDog") && !window->ManualStop)
                restart_edge(main_page);
        }
        emit main_page->Card_Buttons->update_btn_signal(true);
        if (log_page->log_paused &&
            Interface_Log::now_seconds() - log_page->last_scroll_time > kLogResumeSeconds)
            emit log_page->resume_log_signal();
        if (readBoolSetting("PreventSleep"))
            host::prevent_sleep();
    } catch (const std::exception& e) {
        std::cout << std::string("MainClockTask error: ") + e.what() + "\n" << std::flush;
    }
}

void start_edge_unless_running(MainWindow& window) {
    bool running = false;
    try {
        running = check_edge_running();
    } catch (const std::exception& e) {
        // Without the process list a second edge could be started beside a running one.
        std::cout << std::string(e.what()) + "\n" << std::flush;
        return;
    }
    if (!running)
        connection_page(window)->Card_Buttons->RunN2N();
}

void register_main_clock(IntervalScheduler& scheduler, MainWindow& window) {
    Interface_Main* page = connection_page(window);
    Interface_Log* log_page = window.Log_Interface;
    MainWindow* main = &window;
    scheduler.add_job(kClockJob, std::chrono::seconds(1),
                      [page, log_page, main] { MainClockTask(page, log_page, main); });
    page->scheduler = &scheduler;
}
