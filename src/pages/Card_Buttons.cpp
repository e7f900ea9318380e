#include "pages/Card_Buttons.h"

#include "config/qt_text.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/IconBadge.h"
#include "widgets/InfoBar.h"

#include "diagnostics/Interface_Tool.h"
#include "diagnostics/PingBox.h"
#include "pages/Func_UI.h"
#include "pages/Interface_Main.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

Card_Buttons::Card_Buttons(EdgeSession& edge_session, ::Card_Server* server, ::Card_LanIP* lanip,
                           ::Card_GroupName* group, QWidget* parent)
    : HeaderCard(QString(), parent), session(edge_session), serverCard(server), serverIP(lanip),
      serverGroup(group), Logs(edge_session.Logs) {
    setHeaderVisible(false);
    setBorderRadius(8);
    bodyLayout()->setContentsMargins(14, 14, 14, 14);

    start_btn = new PrimaryPushButton(FluentIcon::Play, QStringLiteral("启动"), this);
    // The first clock tick enables it, once the real state of edge is known.
    start_btn->setEnabled(false);
    test_btn = new PushButton(QStringLiteral("测试工具"), this);
    test_btn->setIcon(QIcon(app_icon_file()));

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 20, 0, 5);
    row->addWidget(start_btn, 4);
    row->addWidget(new QWidget(this), 3);
    row->addWidget(new QWidget(this), 3);
    row->addWidget(test_btn, 4);
    bodyLayout()->addLayout(row);
    edge_missing_label = new QLabel(this);
    edge_missing_label->setWordWrap(true);
    edge_missing_label->setStyleSheet(QStringLiteral("color: #FC7763;"));
    edge_missing_label->hide();
    bodyLayout()->addWidget(edge_missing_label);

    connect(this, &Card_Buttons::update_btn_signal, start_btn, &QWidget::setEnabled);
    connect(this, &Card_Buttons::update_dhcp_btn_signal, serverIP->make_dhcp_btn, &QWidget::setEnabled);
    connect(this, &Card_Buttons::update_start_button_signal, this, &Card_Buttons::on_update_start_button);
    connect(this, &Card_Buttons::update_runstatusicon_signal, serverCard->run_status, &QWidget::setVisible);
    connect(this, &Card_Buttons::show_info_signal, this,
            [this](const QString& message, bool success) { show_info_bar(window(), message, success); });
    connect(this, &Card_Buttons::update_vlanip_signal, serverIP->vlanip_edit, &QLineEdit::setText);

    connect(start_btn, &QPushButton::clicked, this, &Card_Buttons::RunN2N);
    connect(test_btn, &QPushButton::clicked, this, &Card_Buttons::open_testtools_window);

    // The session reports from its worker, reader and clock threads; these connections queue each
    // report to the GUI thread, where the card reads and changes its widgets.
    connect(&session, &EdgeSession::ready, this, [this] { emit update_btn_signal(true); });
    connect(&session, &EdgeSession::refused, this,
            [this](const QString& message) { emit show_info_signal(message, false); });
    connect(&session, &EdgeSession::started, this, [this] { on_success(true); });
    connect(&session, &EdgeSession::exited, this, &Card_Buttons::on_finished);
    connect(&session, &EdgeSession::failed, this,
            [this](const QString& message) { emit show_info_signal(message, false); });
    connect(&session, &EdgeSession::stopped, this, [this] {
        show_running(false);
        emit update_btn_signal(true);
    });
    connect(&session, &EdgeSession::edge_present, this, [this] { show_running(true); });
    connect(&session, &EdgeSession::edge_absent, this, [this] {
        emit update_dhcp_btn_signal(true);
        show_running(false);
        restore_auto_assign_placeholder();
    });
    connect(&session, &EdgeSession::restart_requested, this, &Card_Buttons::RunN2N);
    connect(&session, &EdgeSession::edge_missing, this, [this](const QString& message) {
        edge_missing_label->setText(message);
        edge_missing_label->show();
    });
    connect(&session, &EdgeSession::connected, this, [this] {
        emit show_info_signal(QStringLiteral("连接成功"), true);
        emit update_runstatusicon_signal(true);
    });
    connect(&session, &EdgeSession::address_failed, this,
            [this] { emit show_info_signal(QStringLiteral("无法分配虚拟网卡IP"), false); });
    connect(&session, &EdgeSession::address_assigned, this, &Card_Buttons::update_vlanip_signal);
    connect(&session, &EdgeSession::server_unreachable, this, [this] {
        emit show_info_signal(QStringLiteral("无法连接到服务器"), false);
        emit update_runstatusicon_signal(false);
    });
}

void Card_Buttons::RunN2N() {
    emit update_btn_signal(false);
    if (start_btn->text() != QStringLiteral("启动")) {
        session.stop();
        return;
    }
    session.start({serverCard->Server_Edit->currentText().toStdString(), serverIP->make_dhcp_btn->isChecked(),
                   serverIP->vlanip_edit->text().toStdString(),
                   serverGroup->groupname_edit->text().toStdString()});
}

void Card_Buttons::on_success(bool) {
    show_running(true);
    emit update_dhcp_btn_signal(false);
}

void Card_Buttons::on_finished(bool, int) {
    emit update_runstatusicon_signal(false);
    restore_auto_assign_placeholder();
}

void Card_Buttons::show_running(bool running) {
    if (running)
        emit update_start_button_signal(QStringLiteral("停止"), QStringLiteral("POWER_BUTTON"));
    else
        emit update_start_button_signal(QStringLiteral("启动"), QStringLiteral("PLAY"));
}

void Card_Buttons::restore_auto_assign_placeholder() {
    // Called every second while no edge runs; the field is set only when it shows something else.
    if (serverIP->make_dhcp_btn->isChecked() && serverIP->vlanip_edit->text() != kAutoAssignPlaceholder)
        emit update_vlanip_signal(kAutoAssignPlaceholder);
}

void Card_Buttons::on_update_start_button(const QString& text, const QString& icon) {
    // The clock repeats the state every second; the button is redrawn only when it changes.
    if (start_btn->text() == text)
        return;
    start_btn->setText(text);
    start_btn->setIcon(icon == QStringLiteral("POWER_BUTTON") ? FluentIcon::Power : FluentIcon::Play);
}

void Card_Buttons::open_testtools_window() {
    auto* tools = new TestTools(serverIP->vlanip_edit->text());
    TestToolsWindow = tools;
    emit secondary_window_opened();
    tools->show();
    tools->raise();
}

void Card_Buttons::open_ping(const QString& address) {
    open_testtools_window();
    // A new window opens on its Ping page.
    qobject_cast<TestTools*>(TestToolsWindow.data())->PingBox->PingAddrEdit->setText(address);
}
