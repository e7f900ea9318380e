#include "servers/Interface_Ping.h"

#include "host/host.h"

#include "config/qt_text.h"
#include "config/settings.h"

#include "widgets/InfoBar.h"
#include "widgets/TableWidget.h"
#include "widgets/Theme.h"

#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kEchoTimeoutSeconds = 1.0;
constexpr int kMaxEchoesInFlight = 10;
constexpr int kRowHeight = 32;

const QString kNoAnswerYet = QStringLiteral("...");
const QString kRemeasuring = QStringLiteral("\u2026");

QString measured_latency(const host::EchoFunction& echo, const std::string& host) {
    try {
        return latency_text(echo(host, kEchoTimeoutSeconds));
    } catch (...) {
        return latency_text(std::nullopt);
    }
}

} // namespace

QString latency_text(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds))
        return QStringLiteral("超时");
    // Half-to-even spelled out, so the result never depends on a thread's floating-point mode.
    const double ms = std::max(0.0, *seconds * 1000.0);
    const double below = std::floor(ms);
    const double fraction = ms - below;
    double whole = fraction < 0.5 ? below : below + 1.0;
    if (fraction == 0.5 && std::fmod(below, 2.0) == 0.0)
        whole = below;
    return QStringLiteral("%1 ms").arg(static_cast<qlonglong>(whole));
}

QString server_host(const QString& entry) {
    const qsizetype colon = entry.indexOf(u':');
    return colon < 0 ? entry : entry.left(colon);
}

ServersPingBox::ServersPingBox(QWidget* parent, host::EchoFunction echo)
    : SecondaryWindow(app_name() + QStringLiteral(" 服务器延迟检测"), QIcon(app_icon_file()), QSize(400, 400),
                      parent),
      executor(kMaxEchoesInFlight), echo_(echo ? std::move(echo) : host::EchoFunction(host::icmp_echo)),
      reporter_(std::make_shared<LatencyReporter>()) {
    // Released by whichever pool thread lets it go last.
    reporter_->moveToThread(nullptr);
    connect(reporter_.get(), &LatencyReporter::measured, this, &ServersPingBox::set_latency);
    frameLayout()->setSpacing(10);

    ServerPingTable = new TableWidget(this);
    ServerPingTable->setBorderVisible(true);
    ServerPingTable->setBorderRadius(8);
    ServerPingTable->setWordWrap(false);
    ServerPingTable->setColumnCount(2);
    ServerPingTable->setHorizontalHeaderLabels({QStringLiteral("服务器"), QStringLiteral("延迟")});
    ServerPingTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ServerPingTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ServerPingTable->verticalHeader()->hide();
    ServerPingTable->setRowHeights(kRowHeight);
    ServerPingTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ServerPingTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ServerPingTable->setContextMenuPolicy(Qt::CustomContextMenu);
    frameLayout()->addWidget(ServerPingTable);

    Tips = new QLabel(QStringLiteral("单击鼠标右键可重新Ping，双击左键快速指定为当前服务器"), this);
    Tips->setFont(Theme::font(10));
    Tips->setStyleSheet(QStringLiteral("color: #666;"));
    frameLayout()->addWidget(Tips);

    connect(ServerPingTable, &QTableWidget::cellDoubleClicked, this, &ServersPingBox::handle_double_click);
    connect(ServerPingTable, &QWidget::customContextMenuRequested, this, &ServersPingBox::right_click_ping);
    connect(this, &ServersPingBox::show_info_signal, this,
            [this](const QString& message, bool success) { show_info_bar(this, message, success); });

    for (const std::string& server : get_all_servers()) {
        const int row = ServerPingTable->rowCount();
        ServerPingTable->insertRow(row);
        ServerPingTable->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(server)));
        ServerPingTable->setItem(row, 1, new QTableWidgetItem(kNoAnswerYet));
    }

    QTimer::singleShot(0, this, &ServersPingBox::ping_all_servers);
}

void ServersPingBox::ping_all_servers() {
    pass_pool_ = std::make_unique<WorkerPool>(kMaxEchoesInFlight);
    for (int row = 0; row < ServerPingTable->rowCount(); ++row)
        measure(*pass_pool_, row);
}

void ServersPingBox::ping_row(int row) {
    if (row < 0 || row >= ServerPingTable->rowCount())
        return;
    set_latency(row, kRemeasuring);
    measure(executor, row);
}

void ServersPingBox::right_click_ping(const QPoint& pos) {
    const int row = ServerPingTable->rowAt(pos.y());
    if (row >= 0)
        ping_row(row);
}

void ServersPingBox::handle_double_click(int row, int /*column*/) {
    const QTableWidgetItem* item = ServerPingTable->item(row, 0);
    if (!item)
        return;
    emit server_chosen(item->text());
    // A server that did not answer the measurement is chosen all the same, but not without a word.
    const QTableWidgetItem* latency = ServerPingTable->item(row, 1);
    if (latency && latency->text() == latency_text(std::nullopt))
        emit show_info_signal(QStringLiteral("已设置为当前服务器，但它在测速中没有应答，可能无法连接"),
                              false);
    else
        emit show_info_signal(QStringLiteral("已设置为当前服务器"), true);
}

void ServersPingBox::measure(WorkerPool& pool, int row) {
    const std::string host = server_host(ServerPingTable->item(row, 0)->text()).toStdString();
    pool.submit([echo = echo_, host, row, reporter = reporter_] {
        emit reporter->measured(row, measured_latency(echo, host));
    });
}

void ServersPingBox::set_latency(int row, const QString& text) {
    if (QTableWidgetItem* item = ServerPingTable->item(row, 1))
        item->setText(text);
}
