#include "diagnostics/OnlineGameBox.h"

#include "util/Config.h"
#include "util/DetachedWorker.h"
#include "util/DiagnosticLine.h"

#include "host/host.h"

#include "config/paths.h"
#include "config/qt_text.h"
#include "config/settings.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/HeaderCard.h"
#include "widgets/HyperlinkButton.h"
#include "widgets/IconBadge.h"
#include "widgets/SavedSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <thread>

namespace {

const QString kStart = QStringLiteral("开启");
const QString kStop = QStringLiteral("停止");
const char* const kSettingKey = "WinIPBroadcast";
constexpr auto kSettlePause = std::chrono::milliseconds(300);
constexpr int kStopGraceMs = 2000;

void style_card(HeaderCard* card) {
    card->headerLabel()->setStyleSheet(QStringLiteral("font-weight:normal;"));
    card->setBorderRadius(8);
    card->headerLayout()->setContentsMargins(15, 10, 15, 10);
    card->bodyLayout()->setContentsMargins(15, 10, 15, 10);
}

// Starts or stops the relay away from the GUI thread and reports whether it runs afterwards.
class RelaySwitch : public QObject {
    Q_OBJECT
public:
    explicit RelaySwitch(bool start) : start_(start) {}

    void run() {
        try {
            if (!start_) {
                stop_winipbroadcast();
                std::this_thread::sleep_for(kSettlePause);
            } else if (host::start_hidden(
                           resource_path("toolkit/" + host::executable_name("WinIPBroadcast.exe")),
                           {"run"})) {
                std::this_thread::sleep_for(kSettlePause);
            } else {
                write_diagnostic_line("操作WinIPBroadcast失败");
            }
        } catch (...) {
            write_diagnostic_line("操作WinIPBroadcast失败");
        }
        emit state_signal(host::check_winipbroadcast_running());
    }

signals:
    void state_signal(bool running);

private:
    const bool start_;
};

} // namespace

void stop_winipbroadcast() {
    const std::string image = host::executable_name("WinIPBroadcast.exe");
    for (const host::ProcessInfo& process : host::list_processes()) {
        if (process.image_name == image)
            host::end_process(process.pid, kStopGraceMs, process.image_name);
    }
}

OnlineGameBox::OnlineGameBox(QWidget* parent) : QFrame(parent) {
    IntroLabel = new QLabel(QStringLiteral("N2N虚拟局域网和其他联机平台的原理不同，可能会遇到可以PING成功，"
                                           "却无法找到对方房间的问题，则可以尝试本页列举的方法"),
                            this);
    IntroLabel->setWordWrap(true);

    WinIPBroadcastCard = new HeaderCard(QStringLiteral("方法1：WinIPBroadcast"), this);
    style_card(WinIPBroadcastCard);
    WinIPBroadcastBtn = new PushButton(kStart, WinIPBroadcastCard);
    auto* relayHelp = new HyperlinkButton(FluentIcon::Link, qstr(CONFIG::WINIPBROADCAST_HELP_URL),
                                          QStringLiteral("原理及用法示例"), WinIPBroadcastCard);
    WinIPBroadcastCard->headerLayout()->addStretch(1);
    WinIPBroadcastCard->headerLayout()->addWidget(WinIPBroadcastBtn, 0, Qt::AlignRight);
    WinIPBroadcastCard->headerLayout()->addWidget(relayHelp, 0, Qt::AlignRight);

    WinIPBroadcastStatus = new QLabel(QStringLiteral("启用状态："), WinIPBroadcastCard);
    WinIPBroadcastStatusIcon_True =
        new IconBadge(FluentIcon::Accept, BadgeStyle::Success, WinIPBroadcastCard);
    WinIPBroadcastStatusIcon_False = new IconBadge(FluentIcon::Cancel, BadgeStyle::Error, WinIPBroadcastCard);
    WinIPBroadcastStatusIcon_True->setBadgeSize(IconBadge::kMedium);
    WinIPBroadcastStatusIcon_False->setBadgeSize(IconBadge::kMedium);
    WinIPBroadcast_CheckBox = new CheckBox(QStringLiteral("随Lanvoy启动"), WinIPBroadcastCard);
    auto* statusRow = new QHBoxLayout();
    statusRow->addWidget(WinIPBroadcastStatus);
    statusRow->addWidget(WinIPBroadcastStatusIcon_True);
    statusRow->addWidget(WinIPBroadcastStatusIcon_False);
    statusRow->addStretch(1);
    statusRow->addWidget(WinIPBroadcast_CheckBox);
    WinIPBroadcastCard->bodyLayout()->addLayout(statusRow);

    MetricCard = new HeaderCard(QStringLiteral("方法2：网卡优先级（跃点数）"), this);
    style_card(MetricCard);
    auto* metricHelp = new HyperlinkButton(FluentIcon::Link, qstr(CONFIG::METRIC_HELP_URL),
                                           QStringLiteral("原理及用法示例"), MetricCard);
    MetricCard->headerLayout()->addStretch(1);
    MetricCard->headerLayout()->addWidget(metricHelp, 0, Qt::AlignRight);
    auto* metricNote = new QLabel(
        QStringLiteral(
            "<span style=\"color:#777;\">Lanvoy在连接时默认已使用-x 1参数指定跃点数，无需单独修改</span>"),
        MetricCard);
    metricNote->setTextFormat(Qt::RichText);
    metricNote->setWordWrap(true);
    MetricCard->bodyLayout()->addWidget(metricNote);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 10, 5, 10);
    layout->setSpacing(10);
    layout->addWidget(IntroLabel);
    layout->addWidget(WinIPBroadcastCard);
    layout->addWidget(MetricCard);
    layout->addStretch(1);

    // Ticked before the handler is connected, so that opening the page stores nothing.
    if (readBoolSetting(kSettingKey))
        WinIPBroadcast_CheckBox->setChecked(true);

    WinIPBroadcastStatusIcon_True->hide();
    WinIPBroadcastStatusIcon_False->hide();
    connect(this, &OnlineGameBox::update_WinIPBroadcastStatus_True_signal, WinIPBroadcastStatusIcon_True,
            &QWidget::setVisible);
    connect(this, &OnlineGameBox::update_WinIPBroadcastStatus_False_signal, WinIPBroadcastStatusIcon_False,
            &QWidget::setVisible);
    connect(this, &OnlineGameBox::update_WinIPBroadcastBtnText_signal, WinIPBroadcastBtn,
            &QPushButton::setText);
    connect(this, &OnlineGameBox::update_WinIPBroadcastBtn_signal, WinIPBroadcastBtn, &QWidget::setEnabled);
    connect(WinIPBroadcastBtn, &QPushButton::clicked, this, &OnlineGameBox::on_WinIPBroadcastBtn_changed);
    connect(WinIPBroadcast_CheckBox, &QCheckBox::stateChanged, this,
            &OnlineGameBox::on_WinIPBroadcast_changed);

    show_running_state(host::check_winipbroadcast_running());
}

void OnlineGameBox::show_running_state(bool running) {
    emit update_WinIPBroadcastStatus_True_signal(running);
    emit update_WinIPBroadcastStatus_False_signal(!running);
    emit update_WinIPBroadcastBtnText_signal(running ? kStop : kStart);
}

void OnlineGameBox::on_WinIPBroadcastBtn_changed() {
    emit update_WinIPBroadcastBtn_signal(false);
    auto relay = std::make_unique<RelaySwitch>(WinIPBroadcastBtn->text() == kStart);
    // Queued to this page on the GUI thread; once the page is gone the report is dropped.
    connect(relay.get(), &RelaySwitch::state_signal, this, [this](bool running) {
        show_running_state(running);
        emit update_WinIPBroadcastBtn_signal(true);
    });
    start_detached(std::move(relay));
}

void OnlineGameBox::on_WinIPBroadcast_changed(int state) {
    const bool on = state == Qt::Checked;
    save_or_put_back(WinIPBroadcast_CheckBox, on, [on] { saveSetting(kSettingKey, on); });
}

#include "OnlineGameBox.moc"
