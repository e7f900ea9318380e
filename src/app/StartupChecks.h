// The checks run once at start-up on a thread of their own, and the operations they and the
// adapter installation call. MainWindow's handlers for their findings live in StartupChecks.cpp.
#pragma once

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The host and service operations of the start-up checks and of the adapter installation.
// real_startup_host() gives the real ones; tests install fakes with set_startup_host before the
// main window is built, and each task copies the set it was started with.
struct StartupHost {
    std::function<bool()> is_admin;
    std::function<bool()> check_tap_interface;
    std::function<std::optional<QJsonObject>()> check_update;
    std::function<void(const std::string& exe_path)> run_winipbroadcast;
    std::function<std::optional<QJsonObject>()> check_notice;
    std::function<std::optional<std::string>(const std::vector<std::string>& args)> run_command;
    std::function<std::string()> get_arch;
    std::function<bool(const std::string& path)> open_with_desktop;
};

StartupHost real_startup_host();
void set_startup_host(StartupHost host);
StartupHost startup_host();

// The five steps in their fixed order. Each waits for the one before, and the first error ends
// the task: its text goes to standard output and the later steps are skipped. Findings are
// reported through the signals, which MainWindow::Init connects queued to the window.
class StartupTask : public QObject {
    Q_OBJECT
public:
    explicit StartupTask(StartupHost host);

    void run();

signals:
    void admin_missing();
    void tap_missing();
    void update_offered(const QJsonObject& record);
    void notice_offered(const QJsonObject& record);

private:
    StartupHost host_;
};
