#include "diagnostics/PingBox.h"

#include "util/WorkerThreads.h"
#include "util/ip_address.h"

#include "host/host.h"

#include "widgets/Buttons.h"
#include "widgets/IconBadge.h"
#include "widgets/InfoBar.h"
#include "widgets/LineEdit.h"
#include "widgets/MessageBox.h"
#include "widgets/TableWidget.h"

#include "diagnostics/AddressText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kEchoes = 10;
constexpr double kEchoTimeoutSeconds = 1.0;
constexpr int kRowHeight = 24;

const QString kPingIntro =
    QStringLiteral("N2N建立的虚拟局域网，客户端之间进行Ping通常分为两种情况：<br><br>直连（P2P）<br>"
                   "客户端之间通信不经过服务器，延迟一般较低且稳定<br>"
                   "<span style=\"color:#FE933E\">延迟 <b>≈</b> 客户端A <b>⇋</b> 客户端B的延迟</span><br><br>"
                   "非直连（中转）<br>客户端之间通信经过服务器中转，延迟可能较高且不稳定<br>"
                   "<span style=\"color:#FE933E\">延迟 <b>≈</b> 客户端A到服务器的延迟 <b>+</b> "
                   "客户端B到服务器的延迟</span>");

} // namespace

FirewallControl FirewallControl::host() {
    // The settings applet exists on Windows only; elsewhere the start fails and nothing opens.
    return {host::get_firewall_status, host::disable_firewall,
            [] { host::start_hidden("firewall.cpl", {}); }};
}

QString ping_result_text(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds))
        return QStringLiteral("超时");
    return QString::number(*seconds * 1000.0, 'f', 3) + QStringLiteral(" ms");
}

PingThread::PingThread(const QString& address, host::EchoFunction echo)
    : ip(address), echo_(echo ? std::move(echo) : host::EchoFunction(host::icmp_echo)) {}

void PingThread::stop() {
    _running = false;
}

void PingThread::run() {
    const worker_threads::Running running;
    const std::string address = ip.toStdString();
    for (int index = 1; index <= kEchoes; ++index) {
        if (!_running || worker_threads::stopping())
            return;
        std::optional<double> seconds;
        try {
            seconds = echo_(address, kEchoTimeoutSeconds);
        } catch (...) {
            seconds.reset();
        }
        emit update_signal(index, ping_result_text(seconds));
    }
}

PingBox::PingBox(const QString& own_address, QWidget* parent, host::EchoFunction echo,
                 FirewallControl firewall)
    : QFrame(parent), own_address_(own_address), echo_(std::move(echo)), firewall_(std::move(firewall)) {
    PingAddrEdit = new LineEdit(this);
    PingAddrEdit->setPlaceholderText(QStringLiteral("请输入虚拟局域网IP"));
    PingAddrEdit->setFocusPolicy(Qt::ClickFocus);
    PingBtn = new PrimaryPushButton(QStringLiteral("开始"), this);
    PingStopBtn = new PushButton(QStringLiteral("停止"), this);
    PingIntroBtn = new PushButton(FluentIcon::Info, QStringLiteral("关于延迟"), this);

    PingResultTable = new TableWidget(this);
    PingResultTable->setColumnCount(2);
    PingResultTable->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("延迟")});
    PingResultTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    PingResultTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    PingResultTable->verticalHeader()->hide();
    PingResultTable->setRowHeights(kRowHeight);
    PingResultTable->setBorderVisible(true);
    PingResultTable->setBorderRadius(8);
    PingResultTable->setWordWrap(false);
    PingResultTable->setEditTriggers(QAbstractItemView::NoEditTriggers);

    PingCloseFirewallBtn = new PushButton(
        FluentIcon::HighSpeed,
        QStringLiteral("Ping不通？一键关闭") + QString::fromStdString(host::firewall_name()), this);
    PingCloseFirewallStatusLabel = new QLabel(QStringLiteral("防火墙状态："), this);
    PingCloseFirewallStatusIcon_True = new IconBadge(FluentIcon::Accept, BadgeStyle::Success, this);
    PingCloseFirewallStatusIcon_False = new IconBadge(FluentIcon::Cancel, BadgeStyle::Error, this);
    PingCloseFirewallStatusIcon_True->setBadgeSize(IconBadge::kMedium);
    PingCloseFirewallStatusIcon_False->setBadgeSize(IconBadge::kMedium);
    firewallStateText = new QLabel(this);

    auto* top = new QHBoxLayout();
    top->addWidget(PingAddrEdit, 1);
    top->addWidget(PingBtn);
    top->addWidget(PingStopBtn);
    top->addWidget(PingIntroBtn);

    auto* firewallRow = new QHBoxLayout();
    firewallRow->addWidget(PingCloseFirewallBtn, 1, Qt::AlignLeft);
    firewallRow->addWidget(PingCloseFirewallStatusLabel, 0, Qt::AlignRight);
    firewallRow->addWidget(PingCloseFirewallStatusIcon_True, 0, Qt::AlignRight);
    firewallRow->addWidget(PingCloseFirewallStatusIcon_False, 0, Qt::AlignRight);
    firewallRow->addWidget(firewallStateText, 0, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 10, 5, 10);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addWidget(PingResultTable);
    layout->addLayout(firewallRow);

    connect(this, &PingBox::update_icon_true_signal, PingCloseFirewallStatusIcon_True, &QWidget::setVisible);
    connect(this, &PingBox::update_icon_false_signal, PingCloseFirewallStatusIcon_False,
            &QWidget::setVisible);
    connect(this, &PingBox::update_pingaddr_signal, PingAddrEdit, &QLineEdit::setText);
    connect(this, &PingBox::show_info_signal, this,
            [this](const QString& message, bool success) { show_info_bar(window(), message, success); });
    connect(PingBtn, &QPushButton::clicked, this, &PingBox::start_ping);
    connect(PingStopBtn, &QPushButton::clicked, this, &PingBox::stop_ping);
    connect(PingIntroBtn, &QPushButton::clicked, this, &PingBox::showPingIntro);
    connect(PingCloseFirewallBtn, &QPushButton::clicked, this, &PingBox::close_firewall);

    check_firewall(false);
    getvlanip();
}

// A run still under way is told to stop and left to end on its own; it releases itself then, and
// its run number no longer matches, so nothing it reports reaches the table.
PingBox::~PingBox() {
    ++run_number_;
    if (ping_thread)
        ping_thread->stop();
}

bool PingBox::run_under_way() const {
    return ping_thread && ping_thread->isRunning();
}

void PingBox::end_current_run() {
    ++run_number_;
    ping_thread->stop();
    ping_thread->wait();
}

void PingBox::start_ping() {
    const QString address = PingAddrEdit->text().trimmed();
    if (!is_ip_addr(address)) {
        emit show_info_signal(QStringLiteral("请输入有效IP"), false);
        return;
    }
    if (run_under_way())
        end_current_run();
    PingResultTable->setRowCount(0);

    auto* run = new PingThread(address, echo_);
    const quint64 number = ++run_number_;
    connect(run, &PingThread::update_signal, this, [this, number](int index, const QString& result) {
        if (number == run_number_)
            add_ping_result(index, result);
    });
    connect(run, &QThread::finished, run, &QObject::deleteLater);
    ping_thread = run;
    run->start();
}

void PingBox::stop_ping() {
    if (!run_under_way())
        return;
    end_current_run();
    PingResultTable->setRowCount(0);
}

void PingBox::showPingIntro() {
    MessageBox box(QStringLiteral("关于延迟"), kPingIntro, window());
    box.setContentRichText(true);
    box.cancelButton()->hide();
    box.yesButton()->setText(QStringLiteral("确定"));
    box.exec();
}

void PingBox::add_ping_result(int index, const QString& result) {
    const int row = PingResultTable->rowCount();
    PingResultTable->insertRow(row);
    PingResultTable->setItem(row, 0, new QTableWidgetItem(QString::number(index)));
    PingResultTable->setItem(row, 1, new QTableWidgetItem(result));
}

void PingBox::getvlanip() {
    if (is_private_ip(own_address_.toStdString()))
        emit update_pingaddr_signal(trim_ip(own_address_));
}

void PingBox::check_firewall(bool tips) {
    bool on = false;
    try {
        on = firewall_.status();
    } catch (...) {
        on = false;
    }
    firewall_on_ = on;
    if (on) {
        if (tips) {
            emit show_info_signal(QStringLiteral("操作失败，请手动尝试关闭"), false);
            try {
                firewall_.open_settings();
            } catch (...) {
                // The user can still open the settings by hand; the notice has told them to.
            }
        }
        emit update_icon_true_signal(true);
        emit update_icon_false_signal(false);
        firewallStateText->setText(QStringLiteral("已开启"));
    } else {
        if (tips)
            emit show_info_signal(QStringLiteral("关闭成功"), true);
        emit update_icon_true_signal(false);
        emit update_icon_false_signal(true);
        firewallStateText->setText(QStringLiteral("已关闭"));
    }
}

bool PingBox::confirm_switch_off() {
    const QString name = QString::fromStdString(host::firewall_name());
    MessageBox box(QStringLiteral("关闭%1？").arg(name),
                   QStringLiteral("这会关闭%1的全部配置，本机的所有网络连接都不再受它保护，直到重新开启。\n"
                                  "只在确认是防火墙挡住了 Ping 时关闭，用完请记得重新开启。")
                       .arg(name),
                   window());
    box.yesButton()->setText(QStringLiteral("关闭防火墙"));
    box.cancelButton()->setText(QStringLiteral("取消"));
    return box.exec() != 0;
}

void PingBox::close_firewall() {
    if (firewall_on_ && !confirm_switch_off())
        return;
    try {
        firewall_.disable();
    } catch (...) {
        // The state read back below is what the user is shown.
    }
    check_firewall(true);
}
