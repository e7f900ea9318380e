#include "diagnostics/NATTestBox.h"

#include "util/Config.h"
#include "util/DiagnosticLine.h"
#include "util/WorkerThreads.h"

#include "config/qt_text.h"

#include "widgets/Buttons.h"
#include "widgets/ComboBox.h"
#include "widgets/HeaderCard.h"
#include "widgets/HyperlinkButton.h"
#include "widgets/TextEdits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kAbsent = QStringLiteral("无");

const QString kDescription = QStringLiteral(
    "N2N支持进行P2P通信，不经过服务器中转，理想情况下可降低延迟。<br>"
    "客户端双方NAT类型有任意一方为Cone NAT时，才<b>有概率</b>建立P2P连接。"
    "如果双方都是Symmetric NAT，则无法进行P2P连接，需服务器中转。<br>"
    "<b style=\"color:#FE933E\">几种常见的NAT类型：</b><br>1. Full Cone<br>2. Restricted Cone<br>"
    "3. Port Restricted Cone<br>4. Symmetric NAT<br>5. Blocked（UDP 无法打通，STUN 无法工作）<br>"
    "注：如果是Blocked，考虑两种情况，1、上层设备封锁（无解）2、短暂的UDP阻断，更换NAT检测服务器或稍后再试");

// A whole decimal number with white space around it allowed; anything else, or a number that is no
// port, throws.
std::uint16_t port_of(const QString& piece) {
    bool ok = false;
    const qlonglong value = piece.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw std::invalid_argument("the port is not a whole number: '" + piece.toStdString() + "'");
    if (value < 0 || value > 65535)
        throw std::out_of_range("the port is out of range: " + std::to_string(value));
    return static_cast<std::uint16_t>(value);
}

// What the measured type means for P2P, in the terms of the page's explanation (P2P needs at
// least one side on a cone NAT); a server that cannot test gets a hint instead, an error nothing.
QString closing_line(std::string_view nat_type) {
    if (nat_type == stun::OpenInternet || nat_type == stun::FullCone || nat_type == stun::RestricNAT ||
        nat_type == stun::RestricPortNAT)
        return QStringLiteral("P2P：可直连或有概率直连");
    if (nat_type == stun::SymmetricNAT)
        return QStringLiteral("P2P：对方也是Symmetric NAT时只能经服务器中转");
    if (nat_type == stun::SymmetricUDPFirewall || nat_type == stun::Blocked)
        return QStringLiteral("P2P：UDP受限，只能经服务器中转");
    if (nat_type == stun::Unsupported)
        return QStringLiteral("提示：请选择其他NAT测试服务器");
    return {};
}

stun::IpInfo real_probe(const std::string& host, std::uint16_t port, const std::atomic<bool>& stop) {
    return stun::get_ip_info(host, port, stop);
}

} // namespace

QString nat_result_text(const stun::IpInfo& info) {
    const QString ip = info.external_ip ? QString::fromStdString(*info.external_ip) : kAbsent;
    const QString port = info.external_port ? QString::number(*info.external_port) : kAbsent;
    QString text = QStringLiteral("NAT类型：%1\n外网IP：%2\n外网端口：%3")
                       .arg(QString::fromStdString(info.nat_type), ip, port);
    const QString last_line = closing_line(info.nat_type);
    if (!last_line.isEmpty())
        text += u'\n' + last_line;
    return text;
}

StunWorker::StunWorker(int timeout_seconds, const QString& stun_server, StunProbe probe)
    : server(stun_server), timeout(timeout_seconds),
      probe_(probe ? std::move(probe) : StunProbe(real_probe)) {}

void StunWorker::stop() {
    _stop = true;
}

QString StunWorker::probe_text() {
    const QStringList pieces = server.split(u':');
    const std::uint16_t port = port_of(pieces.value(1));
    return nat_result_text(probe_(pieces.value(0).toStdString(), port, _stop));
}

void StunWorker::run() {
    const worker_threads::Running running;
    // The window may outlive the event loop and never abandon the probe; the exit stops it as the
    // window would, within one socket time-out.
    const worker_threads::StopHook on_exit([this] { _stop = true; });
    QString result;
    try {
        result = probe_text();
    } catch (const stun::TimeoutError&) {
        result = QStringLiteral("STUN 请求超时");
    } catch (const stun::UnresolvedServer& error) {
        write_diagnostic_line(std::string("无法解析服务器地址：") + error.what());
        result = QStringLiteral("无法解析服务器地址");
    } catch (...) {
        if (_stop)
            return;
        write_diagnostic_line("错误: " + current_exception_text());
        result = QStringLiteral("发生错误");
    }
    if (_stop)
        return;
    emit finished(result);
}

NATTestBox::NATTestBox(QWidget* parent, StunProbe probe) : QFrame(parent), probe_(std::move(probe)) {
    StunServerLabel = new QLabel(QStringLiteral("选择NAT测试服务器"), this);
    StunServerEdit = new EditableComboBox(this);
    for (std::string_view server : CONFIG::STUN_SERVER_CHOICES)
        StunServerEdit->addItem(qstr(server));
    StunServerEdit->setCurrentIndex(0);
    StunTestBtn = new PushButton(QStringLiteral("测试"), this);
    StunTestResult = new TextEdit(this);
    StunTestResult->setReadOnly(true);
    StunTestResult->setFixedHeight(100);

    NATDescriptionCard = new HeaderCard(QStringLiteral("NAT类型"), this);
    NATDescriptionCard->headerLabel()->setStyleSheet(QStringLiteral("font-weight:normal;"));
    NATDescriptionCard->setBorderRadius(8);
    auto* p2pHelp =
        new HyperlinkButton(FluentIcon::Link, qstr(CONFIG::P2P_HELP_URL),
                            QStringLiteral("如何让N2N虚拟局域网走P2P？简单测试"), NATDescriptionCard);
    NATDescriptionCard->headerLayout()->addStretch(1);
    NATDescriptionCard->headerLayout()->addWidget(p2pHelp, 0, Qt::AlignRight);
    descriptionLabel = new QLabel(kDescription, NATDescriptionCard);
    descriptionLabel->setTextFormat(Qt::RichText);
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setStyleSheet(QStringLiteral("font-size:12px;"));
    NATDescriptionCard->bodyLayout()->setContentsMargins(24, 10, 24, 10);
    NATDescriptionCard->bodyLayout()->addWidget(descriptionLabel);

    auto* header = new QHBoxLayout();
    header->addWidget(StunServerLabel, 0);
    header->addWidget(StunServerEdit, 2);
    header->addWidget(StunTestBtn, 0, Qt::AlignRight);
    auto* serverBlock = new QVBoxLayout();
    serverBlock->addLayout(header, 1);
    serverBlock->addWidget(StunTestResult, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 10, 5, 10);
    layout->setSpacing(10);
    layout->addLayout(serverBlock);
    layout->addWidget(NATDescriptionCard, 1);

    timeout_timer = new QTimer(this);
    timeout_timer->setSingleShot(true);
    connect(timeout_timer, &QTimer::timeout, this, &NATTestBox::on_timeout);
    connect(StunTestBtn, &QPushButton::clicked, this, &NATTestBox::start_stun_test);
}

NATTestBox::~NATTestBox() {
    if (worker)
        abandon_worker();
}

void NATTestBox::start_stun_test() {
    const QString server = StunServerEdit->currentText();
    if (!server.contains(u':'))
        return;
    StunTestResult->setPlainText(QStringLiteral("开始测试...") + server);
    StunTestBtn->setEnabled(false);

    auto* test = new StunWorker(kTestLimitSeconds, server, probe_);
    const quint64 number = ++test_number_;
    connect(test, &StunWorker::finished, this, [this, number](const QString& result) {
        if (number == test_number_)
            on_stun_result(result);
    });
    connect(test, &QThread::finished, test, &QObject::deleteLater);
    worker = test;
    test->start();
    timeout_timer->start(time_limit_ms_);
}

void NATTestBox::on_stun_result(const QString& result) {
    timeout_timer->stop();
    StunTestResult->setPlainText(result);
    StunTestBtn->setEnabled(true);
    worker = nullptr;
}

void NATTestBox::on_timeout() {
    if (!worker)
        return;
    abandon_worker();
    StunTestResult->setPlainText(QStringLiteral("测试超时，请重试"));
    StunTestBtn->setEnabled(true);
}

void NATTestBox::abandon_worker() {
    ++test_number_;
    worker->stop();
    disconnect(worker, &StunWorker::finished, this, nullptr);
    worker = nullptr;
}
