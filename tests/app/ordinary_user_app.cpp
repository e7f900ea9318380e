// The application as an ordinary user starts it, built from the same parts as the entry. Without
// arguments ("auto"): it checks its rights, finds an edge, starts it, waits for "连接成功", then
// stops it again. With "--join <chat line>": it joins by the invite, starts, and then meets what a
// real LAN does: another member joining, and its own edge killed and restarted by the watchdog. What
// it saw goes to standard output, one "key=value" a line, for ordinary_user_test, which runs this
// program under another user in a view of the machine of its own. Not a test by itself.
#include "util/IntervalScheduler.h"

#include "host/host.h"

#include "config/paths.h"
#include "config/settings.h"
#include "edge/EdgeLocator.h"
#include "edge/EdgeManagement.h"
#include "edge/EdgeRunner.h"
#include "edge/MembersPoller.h"

#include "widgets/Buttons.h"
#include "widgets/ComboBox.h"
#include "widgets/MessageBox.h"

#include "pages/Card_Buttons.h"
#include "pages/Func_UI.h"
#include "pages/Interface_Main.h"
#include "pages/Interface_Peers.h"

#include "app/Lanvoy.h"
#include "app/Launch.h"
#include "app/StartupHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <signal.h>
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
// The supernode holds a killed edge's registration for 74–84 s.
constexpr int kRefusalEndsMs = 120000;
constexpr std::uint16_t kSupernodeManagementPort = 5645;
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

bool connected(const QSignalSpy& info) {
    return QTest::qWaitFor([&] { return was_said(info, QStringLiteral("连接成功")); }, kConnectMs);
}

// The descriptions the supernode lists in a group, sorted and comma-separated.
std::string supernode_group(const std::string& group) {
    std::vector<std::string> names;
    const mgmt::QueryResult result = mgmt::query(kSupernodeManagementPort, {"edges"});
    for (const mgmt::Row& row : result.replies.at(0).rows)
        if (mgmt::text_field(row, "community") == group)
            names.emplace_back(mgmt::text_field(row, "desc"));
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ",") + name;
    return list;
}

// A multicast datagram out of one device. Its edge passes it on through the supernode, so the
// other edges hear of that edge at once rather than whenever the system happens to send something.
void multicast_out_of(const QString& device) {
    QUdpSocket socket;
    socket.bind(QHostAddress::AnyIPv4, 0);
    socket.setMulticastInterface(QNetworkInterface::interfaceFromName(device));
    socket.writeDatagram("lanvoy", QHostAddress(QStringLiteral("239.255.70.1")), 9);
}

// Joins by the invite, then: a new member raises one notice; a killed edge comes back through the
// watchdog, is refused while the supernode still holds its address, and the page says so until
// the supernode takes it again.
void join_by_invite(MainWindow& window, const QString& chat_line, const QString& key) {
    Interface_Main* page = window.Main_Interface;
    QSignalSpy info(page->Card_Buttons, &Card_Buttons::show_info_signal);
    QSignalSpy trouble(page, &Interface_Main::trouble_changed);
    MembersPoller* poller = window.Peers_Interface->poller();
    QSignalSpy notices(poller, &MembersPoller::member_notice);

    saveSetting("WatchDog", true);
    MessageBox::setNextAnswers({true});
    report("joined", page->join_invite(chat_line));
    report("server", page->Card_Server->Server_Edit->currentText().toStdString());
    report("group", page->Card_GroupName->groupname_edit->text().toStdString());
    report("address", page->Card_LanIP->vlanip_edit->text().toStdString());
    page->start_or_stop();
    report("connected", connected(info));
    // Both in the group once the inviter's edge, started along with this program, has registered.
    const std::string group = page->Card_GroupName->groupname_edit->text().toStdString();
    std::string members;
    if (!QTest::qWaitFor([&] { return (members = supernode_group(group)).find(',') != std::string::npos; },
                         kConnectMs))
        std::cerr << "the supernode lists no second member of the group" << std::endl;
    report("supernode_group", members);

    // Once a whole list with the supernode in reach holds the inviter, a newcomer is news.
    const auto inviter_listed = [poller] {
        const MembersView& view = poller->view();
        return view.state == MembersView::State::Listed && view.supernode_online && view.notice.isEmpty() &&
               std::any_of(view.members.begin(), view.members.end(),
                           [](const MemberRow& row) { return row.name == QStringLiteral("pc-alpha"); });
    };
    report("inviter_listed", QTest::qWaitFor(inviter_listed, kConnectMs));
    // Started as the application starts its own, so that it keeps this user's id.
    QStringList arguments = {"-l", "127.0.0.1:7654",
                             "-c", page->Card_GroupName->groupname_edit->text(),
                             "-k", key,
                             "-a", "10.66.0.3",
                             "-d", "lvnew",
                             "-t", "5652",
                             "-I", "pc-gamma",
                             "-f"};
    for (const std::string& option : host::edge_user_options())
        arguments << QString::fromStdString(option);
    QProcess newcomer;
    newcomer.setProcessChannelMode(QProcess::MergedChannels);
    newcomer.start(QString::fromStdString(locate_edge().path), arguments);
    QTimer chatter;
    QObject::connect(&chatter, &QTimer::timeout, [] { multicast_out_of(QStringLiteral("lvnew")); });
    chatter.start(1000);
    if (!QTest::qWaitFor([&] { return !notices.isEmpty(); }, kConnectMs))
        std::cerr << "no member notice came; the newcomer's edge said:\n"
                  << newcomer.readAll().toStdString() << std::endl;
    // Two more refreshes of the list: a notice told twice would have come by then.
    QTest::qWait(2 * MembersPoller::kPeriodMs * MembersPoller::kHiddenSlowdown + 1000);
    chatter.stop();
    QStringList told;
    for (const QList<QVariant>& args : notices)
        told << args.at(0).toString();
    report("notices", told.join(QLatin1Char('|')).toStdString());

    const std::optional<std::int64_t> edge = find_own_edge();
    trouble.clear();
    QElapsedTimer since_kill;
    since_kill.start();
    if (edge)
        ::kill(static_cast<pid_t>(*edge), SIGKILL);
    const auto said = [&](const QString& text) {
        return std::any_of(trouble.begin(), trouble.end(),
                           [&](const QList<QVariant>& args) { return args.at(0).toString() == text; });
    };
    const QString refusal = QStringLiteral("服务器仍保留上次连接，稍后自动恢复");
    report("refusal_shown", QTest::qWaitFor([&] { return said(refusal); }, kConnectMs));
    report("refusal_shown_soon", since_kill.elapsed() <= 5000);
    report("refusal_cleared",
           QTest::qWaitFor([&] { return !trouble.isEmpty() && trouble.last().at(0).toString().isEmpty(); },
                           kRefusalEndsMs));
    newcomer.kill();
    newcomer.waitForFinished();
}

// Waits for the automatic start to connect, then stops edge from the page.
void start_and_stop(MainWindow& window) {
    Card_Buttons* buttons = window.Main_Interface->Card_Buttons;
    QSignalSpy info(buttons, &Card_Buttons::show_info_signal);

    report("connected", connected(info));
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
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("--join")) {
        start_application(window, scheduler, StartMode::Normal);
        join_by_invite(window, arguments[2], arguments[3]);
    } else {
        start_application(window, scheduler, StartMode::Auto);
        start_and_stop(window);
    }
    window.exit_event();
    scheduler.shutdown();
    return 0;
}
