#include "edge/MembersPoller.h"

#include "util/DetachedWorker.h"

#include "host/host.h"

#include "config/edge_conf.h"
#include "config/qt_text.h"
#include "edge/EdgeRunner.h"

#include <QStringList>

#include <cmath>
#include <ctime>
#include <memory>

namespace {

class RefreshWorker : public QObject {
    Q_OBJECT
public:
    RefreshWorker(MembersPoller::Refresh refresh, quint64 generation)
        : refresh_(std::move(refresh)), generation_(generation) {}
    void run() {
        MembersRefresh result;
        try {
            result = refresh_();
        } catch (const std::exception& error) {
            result.failure = error.what();
        }
        emit done(generation_, result);
    }
signals:
    void done(quint64 generation, const MembersRefresh& refresh);

private:
    MembersPoller::Refresh refresh_;
    quint64 generation_;
};

} // namespace

MembersPoller::MembersPoller(QObject* parent, Refresh refresh, host::EchoFunction echo, int period_ms)
    : QObject(parent), refresh_(refresh ? std::move(refresh) : Refresh(&refresh_from_edge_conf)),
      echo_(echo ? std::move(echo) : host::EchoFunction(&host::icmp_echo)),
      echo_reporter_(std::make_shared<EchoReporter>()), period_ms_(period_ms),
      echo_pool_(kMaxEchoesInFlight) {
    // Released by whichever pool thread lets it go last.
    echo_reporter_->moveToThread(nullptr);
    connect(echo_reporter_.get(), &EchoReporter::echoed, this, &MembersPoller::on_echoed);
    qRegisterMetaType<MembersView>();
    qRegisterMetaType<MembersRefresh>();
    connect(&timer_, &QTimer::timeout, this, &MembersPoller::tick);
}

MembersRefresh MembersPoller::refresh_from_edge_conf() {
    const ManagementEndpoint endpoint = management_endpoint(readConf());
    return refresh_own_edge_members(endpoint.port, endpoint.device,
                                    static_cast<std::int64_t>(std::time(nullptr)));
}

QString MembersPoller::notice_for(const MembersRefresh& refresh) {
    QStringList notes;
    if (refresh.incomplete)
        notes << QStringLiteral("成员列表不完整，正在重试");
    if (refresh.members_left_out > 0)
        notes << QStringLiteral("另有 %1 名成员未显示").arg(refresh.members_left_out);
    return notes.join(QStringLiteral("；"));
}

QString MembersPoller::latency_text(std::optional<double> seconds) {
    if (!seconds)
        return QStringLiteral("超时");
    const double ms = *seconds * 1000.0;
    return ms < 10.0 ? QString::number(ms, 'f', 1) + QStringLiteral(" ms")
                     : QString::number(std::lround(ms)) + QStringLiteral(" ms");
}

void MembersPoller::set_edge_running(bool running) {
    if (running == edge_running_)
        return;
    edge_running_ = running;
    if (!running) {
        latency_by_mac_.clear();
        watch_.reset();
    }
    MembersView view;
    view.state = running ? MembersView::State::Waiting : MembersView::State::Stopped;
    publish(view);
    update_activity();
}

void MembersPoller::set_visible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    update_activity();
}

// Every change of activity starts a new generation, so that a refresh begun before it is dropped.
void MembersPoller::update_activity() {
    ++generation_;
    if (polling()) {
        timer_.start(visible_ ? period_ms_ : period_ms_ * kHiddenSlowdown);
        tick();
    } else {
        timer_.stop();
    }
}

void MembersPoller::tick() {
    if (!polling() || refresh_in_flight_)
        return;
    refresh_in_flight_ = true;
    auto worker = std::make_unique<RefreshWorker>(refresh_, generation_);
    connect(worker.get(), &RefreshWorker::done, this, &MembersPoller::on_refreshed);
    start_detached(std::move(worker));
}

void MembersPoller::on_refreshed(quint64 generation, const MembersRefresh& refresh) {
    refresh_in_flight_ = false;
    if (!polling())
        return;
    if (generation != generation_) {
        tick();
        return;
    }
    for (const std::string& line : watch_.on_refresh(refresh))
        emit member_notice(qstr(line));
    MembersView view;
    if (!refresh.failure.empty()) {
        view.state = MembersView::State::Failed;
        view.reason = qstr(refresh.failure);
        publish(view);
        return;
    }
    view.state = MembersView::State::Listed;
    view.supernode_address = qstr(refresh.supernode.address);
    view.supernode_online = refresh.supernode.online;
    QHash<QString, QString> latencies;
    for (const Member& member : refresh.members) {
        MemberRow row;
        row.mac = qstr(member.mac);
        row.name = member.name.empty() ? row.mac : qstr(member.name);
        row.virtual_ip = qstr(member.virtual_ip);
        row.path = member.path.empty() ? QStringLiteral("—") : qstr(member.path);
        row.latency = latency_by_mac_.value(row.mac, QStringLiteral("—"));
        if (row.virtual_ip.isEmpty())
            row.latency = QStringLiteral("—");
        else
            latencies.insert(row.mac, row.latency);
        row.public_address = qstr(member.public_address);
        row.last_seen = qstr(last_seen_text(member.last_seen, refresh.now));
        view.members.append(row);
    }
    latency_by_mac_ = latencies;
    view.notice = notice_for(refresh);
    publish(view);
    // A list known to lack members would only make the count jump about.
    if (!refresh.incomplete)
        emit member_count_signal(static_cast<int>(view.members.size()));
    start_echoes();
}

void MembersPoller::start_echoes() {
    if (!visible_ || view_.state != MembersView::State::Listed)
        return;
    // A member waits for its echo, queued or running, before it gets another: the queue holds each
    // member once at most.
    for (const MemberRow& member : view_.members) {
        if (member.virtual_ip.isEmpty() || echoes_in_flight_.contains(member.mac))
            continue;
        echoes_in_flight_.insert(member.mac);
        echo_pool_.submit([echo = echo_, reporter = echo_reporter_, mac = member.mac,
                           address = member.virtual_ip.toStdString()] {
            std::optional<double> seconds;
            try {
                seconds = echo(address, kEchoTimeoutSeconds);
            } catch (const std::exception&) {
                seconds.reset();
            }
            emit reporter->echoed(mac, latency_text(seconds));
        });
    }
}

void MembersPoller::on_echoed(const QString& mac, const QString& latency) {
    echoes_in_flight_.remove(mac);
    if (!polling() || view_.state != MembersView::State::Listed)
        return;
    MembersView view = view_;
    bool changed = false;
    for (MemberRow& row : view.members) {
        if (row.mac == mac && row.latency != latency) {
            row.latency = latency;
            latency_by_mac_.insert(mac, latency);
            changed = true;
        }
    }
    if (changed)
        publish(view);
}

void MembersPoller::publish(MembersView view) {
    view_ = std::move(view);
    emit view_signal(view_);
}

#include "MembersPoller.moc"
