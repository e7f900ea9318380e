// The application as an ordinary user starts it ("auto"), built from the same parts as the entry:
// it checks its rights, finds an edge, starts it, waits for "连接成功", then stops it again. What it
// saw goes to standard output, one "key=value" a line, for ordinary_user_test, which runs this
// program under another user in a view of the machine of its own. Not a test by itself.
#include "util/IntervalScheduler.h"

#include "host/host.h"

#include "config/paths.h"
#include "edge/EdgeLocator.h"
#include "edge/EdgeRunner.h"

#include "widgets/Buttons.h"

#include "pages/Card_Buttons.h"
#include "pages/Func_UI.h"
#include "pages/Interface_Main.h"

#include "app/Lanvoy.h"
#include "app/Launch.h"
#include "app/StartupHost.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

constexpr int kConnectMs = 30000;
constexpr int kStopMs = 15000;
// CAP_NET_ADMIN's bit in the capability masks of /proc/PID/status.
constexpr unsigned long long kNetAdminBit = 1ULL << 12;

template <typename Value> void report(const char* key, const Value& value) {
    std::cout << key << "=" << value << std::endl;
}

// The IPv4 address of the device edge creates; empty while it has none.
std::string tap_address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::string address;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET &&
            std::string(entry->ifa_name) == "edge0") {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text,
                      sizeof(text));
            address = text;
        }
    }
    freeifaddrs(list);
    return address;
}

// The program path a process was started with. Its executable link stays closed to its own user
// once file capabilities have raised it, its command line does not.
std::string started_as(std::int64_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string argv0;
    std::getline(in, argv0, '\0');
    return argv0;
}

bool holds_net_admin(std::int64_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) & kNetAdminBit) != 0;
    return false;
}

struct RunningEdges {
    std::string paths; // space-separated
    bool all_net_admin = true;
};

RunningEdges running_edges() {
    RunningEdges edges;
    for (const host::ProcessInfo& process : host::list_processes()) {
        if (process.image_name != edge_image_name())
            continue;
        edges.paths += (edges.paths.empty() ? "" : " ") + started_as(process.pid);
        edges.all_net_admin = edges.all_net_admin && holds_net_admin(process.pid);
    }
    return edges;
}

// What the start-up check finds, asked in a child process: this one has to meet the system's edge
// as the real entry does, with no help run of it behind it yet.
bool report_rights() {
    std::cout.flush();
    const pid_t pid = fork();
    if (pid == 0) {
        report("uid", getuid());
        const std::string edge = locate_edge().path;
        report("edge", edge);
        const host::EdgeRights rights = host::edge_rights(edge);
        report("sufficient", rights.sufficient);
        report("superuser", rights.superuser);
        report("capability", rights.capability);
        report("tun_device", rights.tun_device);
        report("settings_folder", fs::path(writable_file("edge.conf")).parent_path().string());
        std::cout.flush();
        _exit(rights.sufficient ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool was_said(const QSignalSpy& info, const QString& message) {
    return std::any_of(info.begin(), info.end(),
                       [&](const QList<QVariant>& args) { return args.at(0).toString() == message; });
}

} // namespace

int main(int argc, char** argv) {
    // Without the right the start-up warning would wait for a click that never comes.
    if (!report_rights())
        return 1;
    QApplication app(argc, argv);
    StartupHost host = real_startup_host();
    // The view has no way out: the service questions would only wait for their time-outs.
    host.check_update = [] { return std::optional<ServiceRecord>(); };
    host.check_notice = host.check_update;
    set_startup_host(host);

    IntervalScheduler scheduler;
    MainWindow window;
    Card_Buttons* buttons = window.Main_Interface->Card_Buttons;
    QSignalSpy info(buttons, &Card_Buttons::show_info_signal);
    start_application(window, scheduler, StartMode::Auto);

    report("connected",
           QTest::qWaitFor([&] { return was_said(info, QStringLiteral("连接成功")); }, kConnectMs));
    const CopyLineEdit* address = window.Main_Interface->Card_LanIP->vlanip_edit;
    if (!QTest::qWaitFor([&] { return address->text().startsWith(QStringLiteral("10.")); }, 5000))
        std::cerr << "the page shows no address" << std::endl;
    report("page_address", address->text().toStdString());
    report("tap_address", tap_address());
    const RunningEdges edges = running_edges();
    report("edge_processes", edges.paths);
    report("edge_net_admin", !edges.paths.empty() && edges.all_net_admin);

    report("stop_offered", QTest::qWaitFor(
                               [&] {
                                   return buttons->start_btn->isEnabled() &&
                                          buttons->start_btn->text() == QStringLiteral("停止");
                               },
                               kStopMs));
    buttons->start_btn->click();
    report("stopped", QTest::qWaitFor(
                          [&] {
                              return buttons->start_btn->text() == QStringLiteral("启动") &&
                                     running_edges().paths.empty();
                          },
                          kStopMs));

    window.exit_event();
    scheduler.shutdown();
    return 0;
}
