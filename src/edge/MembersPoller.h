// Keeps the member list current while edge runs: every period a refresh on a worker thread of its
// own (edge's management port, neighbour table, merge), results handed back queued to the thread the
// poller lives on. While someone looks at the list, the period is short and each member gets an
// ICMP echo too; while the view is hidden, only the count the tray shows is kept current, at a
// slower pace. Nothing runs while edge is stopped.
#pragma once

#include "util/WorkerPool.h"

#include "host/host.h"

#include "edge/MemberNotices.h"
#include "edge/Members.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct MemberRow {
    QString name; // the peer's description, or its MAC when it gave none
    QString mac;
    QString virtual_ip;
    QString path;
    QString latency; // "—" unknown, "超时", or "12 ms"
    QString public_address;
    QString last_seen;
    bool operator==(const MemberRow&) const = default;
};

struct MembersView {
    enum class State { Stopped, Waiting, Failed, Listed };
    State state = State::Stopped;
    QString reason; // when Failed
    QString supernode_address;
    bool supernode_online = false;
    QList<MemberRow> members;
    // When Listed: what the list lacks ("成员列表不完整，正在重试"), or "".
    QString notice;
};

Q_DECLARE_METATYPE(MembersView)
Q_DECLARE_METATYPE(MembersRefresh)

// Carries an echo's result from the pool to the poller. The jobs own it: a result that arrives
// after the poller has gone finds no connection left.
class EchoReporter : public QObject {
    Q_OBJECT
signals:
    void echoed(const QString& mac, const QString& latency);
};

class MembersPoller : public QObject {
    Q_OBJECT
public:
    // Runs on a worker thread; must not touch the poller.
    using Refresh = std::function<MembersRefresh()>;

    static constexpr int kPeriodMs = 2000;
    // The period while the view is hidden, as a multiple of the visible one.
    static constexpr int kHiddenSlowdown = 5;
    static constexpr double kEchoTimeoutSeconds = 1.0;
    // Echoes in flight over all members; the rest wait in the pool's queue.
    static constexpr int kMaxEchoesInFlight = 16;

    // The default refresh asks the port and TAP device named in edge's parameter file.
    explicit MembersPoller(QObject* parent = nullptr, Refresh refresh = {}, host::EchoFunction echo = {},
                           int period_ms = kPeriodMs);

    static MembersRefresh refresh_from_edge_conf();
    static QString latency_text(std::optional<double> seconds);
    static QString notice_for(const MembersRefresh& refresh);

    bool polling() const { return edge_running_; }
    const MembersView& view() const { return view_; }

signals:
    void view_signal(const MembersView& view);
    // After each successful refresh.
    void member_count_signal(int count);
    // "<name> 加入了网络" or "<name> 离开了网络" (MemberWatch), for the tray.
    void member_notice(const QString& text);

public slots:
    void set_edge_running(bool running);
    void set_visible(bool visible);

private:
    void update_activity();
    void tick();
    void on_refreshed(quint64 generation, const MembersRefresh& refresh);
    void on_echoed(const QString& mac, const QString& latency);
    void start_echoes();
    void publish(MembersView view);

    Refresh refresh_;
    host::EchoFunction echo_;
    std::shared_ptr<EchoReporter> echo_reporter_;
    QTimer timer_;
    int period_ms_;
    bool edge_running_ = false;
    bool visible_ = false;
    bool refresh_in_flight_ = false;
    quint64 generation_ = 0;
    QSet<QString> echoes_in_flight_;
    QHash<QString, QString> latency_by_mac_;
    MembersView view_;
    MemberWatch watch_;
    // Declared last: it goes first, and the echoes still queued with it.
    WorkerPool echo_pool_;
};
