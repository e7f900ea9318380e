#include "pages/Interface_Main.h"

#include "config/edge_conf.h"
#include "config/qt_text.h"
#include "config/settings.h"
#include "edge/ConnectionTrouble.h"
#include "edge/EdgeSession.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/HyperlinkButton.h"
#include "widgets/IconBadge.h"
#include "widgets/InfoBar.h"
#include "widgets/TeachingTip.h"
#include "widgets/ToolTipFilter.h"

#include "pages/Card_Buttons.h"
#include "pages/Func_UI.h"
#include "pages/InviteFlow.h"
#include "servers/Interface_Ping.h"
#include "servers/Interface_Server.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The three input cards share their look: a plain-weight title and the same margins above and below
// the separator.
void style_input_card(HeaderCard* card) {
    card->headerLabel()->setStyleSheet(QStringLiteral("font-weight:normal;"));
    card->setBorderRadius(8);
    card->headerLayout()->setContentsMargins(20, 0, 10, 0);
    card->bodyLayout()->setContentsMargins(20, 0, 10, 0);
}

void add_tool_tip(QWidget* button, const QString& text) {
    button->setToolTip(text);
    button->installEventFilter(new ToolTipFilter(button, 0, ToolTipPosition::Top));
}

QStringList merged_servers() {
    QStringList servers;
    for (const std::string& server : get_all_servers())
        servers << QString::fromStdString(server);
    return servers;
}

} // namespace

Card_Server::Card_Server(QWidget* parent) : HeaderCard(QStringLiteral("服务器"), parent) {
    style_input_card(this);

    run_status = new IconBadge(FluentIcon::Accept, BadgeStyle::Success, this);
    run_status->setBadgeSize(IconBadge::kMedium);
    run_status->setCustomBackgroundColor(QColor("#78AD6E"), QColor("#78AD6E"));
    run_status->hide();
    get_server_link =
        new HyperlinkButton(FluentIcon::Link, QString(), QStringLiteral("获取免费服务器"), this);
    server_pingbox = new TransparentToolButton(FluentIcon::HighSpeed, this);
    add_tool_tip(server_pingbox, QStringLiteral("服务器Ping测试"));

    headerLayout()->setSpacing(0);
    headerLayout()->addSpacing(5);
    headerLayout()->addWidget(run_status);
    headerLayout()->addStretch(1);
    headerLayout()->addWidget(get_server_link);
    headerLayout()->addWidget(server_pingbox);

    Server_Edit = new EditableComboBox(this);
    // What an empty field wants, in the form the start checks for.
    Server_Edit->lineEdit()->setPlaceholderText(QStringLiteral("地址:端口，如 n2n.example.com:7654"));
    manage_server_label = new TransparentToolButton(FluentIcon::Menu, this);
    add_tool_tip(manage_server_label, QStringLiteral("服务器管理"));
    auto* row = new QHBoxLayout();
    row->addWidget(Server_Edit);
    row->addWidget(manage_server_label);
    bodyLayout()->addLayout(row);

    connect(get_server_link, &QPushButton::clicked, this, &Card_Server::open_server_manage_window);
    connect(manage_server_label, &QToolButton::clicked, this, &Card_Server::open_server_manage_window);
    connect(server_pingbox, &QToolButton::clicked, this, &Card_Server::open_server_pingbox_window);
}

void Card_Server::open_server_manage_window() {
    auto* manager = new MangeServers(this);
    MangeServersWindow = manager;
    connect(manager, &MangeServers::closed_signal, this, &Card_Server::update_combobox);
    emit secondary_window_opened();
    manager->show();
    manager->raise();
}

void Card_Server::open_server_pingbox_window() {
    auto* pingbox = new ServersPingBox(this);
    ServersPingBoxWindow = pingbox;
    connect(pingbox, &ServersPingBox::server_chosen, this, &Card_Server::choose_server);
    emit secondary_window_opened();
    pingbox->show();
    pingbox->raise();
}

void Card_Server::choose_server(const QString& entry) {
    const int index = Server_Edit->findText(entry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        Server_Edit->setCurrentIndex(index);
    } else {
        Server_Edit->addItem(entry);
        Server_Edit->setCurrentIndex(Server_Edit->count() - 1);
    }
}

void Card_Server::update_combobox() {
    Server_Edit->clear();
    Server_Edit->clearEditText();
    Server_Edit->addItems(merged_servers());
}

Card_LanIP::Card_LanIP(QWidget* parent) : HeaderCard(QStringLiteral("虚拟局域网IP"), parent) {
    style_input_card(this);
    make_dhcp_btn = new CheckBox(QStringLiteral("自动分配"), this);
    headerLayout()->addStretch(1);
    headerLayout()->addWidget(make_dhcp_btn, 0, Qt::AlignRight);

    vlanip_edit = new CopyLineEdit(this);
    vlanip_edit->setAlignment(Qt::AlignCenter);
    vlanip_edit->setPlaceholderText(QStringLiteral("本机在虚拟局域网中的地址，如 10.0.0.2"));
    bodyLayout()->addWidget(vlanip_edit);
}

void Card_LanIP::on_dhcp_toggle(bool checked) {
    if (!checked) {
        vlanip_edit->setText(vlanip_edit_prev_value);
        return;
    }
    vlanip_edit_prev_value = vlanip_edit->text();
    vlanip_edit->setText(kAutoAssignPlaceholder);
    TeachingTip::create(make_dhcp_btn, QStringLiteral("如果自动分配失效\n请尝试自定义虚拟局域网IP"), 2000,
                        TailPosition::Top, this);
}

Card_GroupName::Card_GroupName(QWidget* parent) : HeaderCard(QStringLiteral("小组名称"), parent) {
    style_input_card(this);
    encryption_mark = new QLabel(this);
    encryption_mark->setObjectName(QStringLiteral("encryption_mark"));
    encryption_mark->installEventFilter(new ToolTipFilter(encryption_mark, 0, ToolTipPosition::Top));
    copy_invite_btn = new TransparentToolButton(FluentIcon::Copy, this);
    add_tool_tip(copy_invite_btn, QStringLiteral("复制邀请"));
    join_invite_btn = new TransparentToolButton(FluentIcon::People, this);
    add_tool_tip(join_invite_btn, QStringLiteral("加入邀请"));
    headerLayout()->addSpacing(6);
    headerLayout()->addWidget(encryption_mark);
    headerLayout()->addStretch(1);
    headerLayout()->addWidget(copy_invite_btn);
    headerLayout()->addWidget(join_invite_btn);

    groupname_edit = new CopyLineEdit(this);
    groupname_edit->setAlignment(Qt::AlignCenter);
    bodyLayout()->addWidget(groupname_edit);
}

void Card_GroupName::show_encryption(const std::string& reported) {
    // What the running edge says outweighs the file, which may have changed since it started.
    const bool clear = reported.empty() ? readConf().value(edge_option::key).empty() : reported == "null";
    if (clear) {
        encryption_mark->setText(QStringLiteral("未加密"));
        encryption_mark->setStyleSheet(QStringLiteral("color:#C42B1C; font-size:12px;"));
        encryption_mark->setToolTip(QStringLiteral(
            "没有设置密钥：知道小组名称的人都能加入，流量以明文经过网络。\n"
            "在“软件设置”的自定义参数中加一行 -k 加密密钥（所有成员相同），或加入含密钥的邀请。"));
        return;
    }
    encryption_mark->setText(QStringLiteral("已加密") +
                             (reported.empty() ? QString() : QStringLiteral(" · ") + qstr(reported)));
    encryption_mark->setStyleSheet(QStringLiteral("color:#2E7D32; font-size:12px;"));
    encryption_mark->setToolTip(reported.empty()
                                    ? QStringLiteral("已设置密钥，启动后显示 edge 使用的加密方式")
                                    : QStringLiteral("edge 报告的加密方式：") + qstr(reported));
}

Interface_Main::Interface_Main(EdgeSession& session, QWidget* parent) : QFrame(parent) {
    Card_Server = new ::Card_Server(this);
    Card_LanIP = new ::Card_LanIP(this);
    Card_GroupName = new ::Card_GroupName(this);
    Card_Buttons = new ::Card_Buttons(session, Card_Server, Card_LanIP, Card_GroupName, this);
    connect(Card_Server, &::Card_Server::secondary_window_opened, this,
            &Interface_Main::secondary_window_opened);
    connect(Card_Buttons, &::Card_Buttons::secondary_window_opened, this,
            &Interface_Main::secondary_window_opened);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(Card_Server, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(Card_LanIP, 1);
    row->addWidget(Card_GroupName, 1);
    layout->addLayout(row, 1);
    layout->addWidget(Card_Buttons, 0);

    seedConf();
    Card_Server->Server_Edit->addItems(merged_servers());
    load_fields();
    // Connected only now, so that restoring the stored state neither shows the tip nor keeps a
    // previous value.
    connect(Card_LanIP->make_dhcp_btn, &QCheckBox::toggled, Card_LanIP, &Card_LanIP::on_dhcp_toggle);
    connect(Card_GroupName->copy_invite_btn, &QToolButton::clicked, this, &Interface_Main::copy_invite);
    connect(Card_GroupName->join_invite_btn, &QToolButton::clicked, this, [this] { join_invite(QString()); });
    connect(&session, &EdgeSession::log_line, this, &Interface_Main::on_edge_line);
    const auto forget_trouble = [this] {
        trouble_.reset();
        show_trouble();
    };
    connect(&session, &EdgeSession::stopped, this, forget_trouble);
    connect(&session, &EdgeSession::edge_absent, this, forget_trouble);
    auto* lapse_clock = new QTimer(this);
    connect(lapse_clock, &QTimer::timeout, this, [this] {
        if (trouble_.expire(ConnectionTrouble::Clock::now()))
            show_trouble();
    });
    lapse_clock->start(1000);
}

void Interface_Main::on_edge_line(const QString& line) {
    const std::string text = line.toStdString();
    if (const std::string cipher = reported_cipher(text); !cipher.empty())
        Card_GroupName->show_encryption(cipher);
    if (trouble_.on_line(text, ConnectionTrouble::Clock::now()))
        show_trouble();
}

void Interface_Main::show_trouble() {
    if (trouble_bar_)
        trouble_bar_->close();
    const EdgeTrouble state = trouble_.state();
    if (state != EdgeTrouble::None) {
        trouble_bar_ = InfoBar::create(FluentIcon::Info, QString(), qstr(trouble_text(state)), this,
                                       Qt::Horizontal, true, InfoBar::kForever, InfoBarPosition::Top);
        trouble_bar_->setCustomBackgroundColor(QColor("#F3D399"));
        trouble_bar_->contentLabel()->setWordWrap(true);
    }
    emit trouble_changed(qstr(trouble_short_text(state)));
}

void Interface_Main::load_fields() {
    const ConnectionFields fields = connection_fields(readConf());
    const QString server = QString::fromStdString(fields.server);
    const QString address = QString::fromStdString(fields.address.value_or(std::string()));
    const QString group = QString::fromStdString(fields.group);

    const int stored = Card_Server->Server_Edit->findText(server, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (stored >= 0)
        Card_Server->Server_Edit->setCurrentIndex(stored);
    else
        Card_Server->Server_Edit->setEditText(server);

    {
        // Filling from the file is no toggle by the user: no tip, no remembered value.
        const QSignalBlocker quiet(Card_LanIP->make_dhcp_btn);
        Card_LanIP->make_dhcp_btn->setChecked(address.isEmpty());
    }
    Card_LanIP->vlanip_edit->setText(address.isEmpty() ? kAutoAssignPlaceholder : address);
    Card_GroupName->groupname_edit->setText(group);
    Card_GroupName->show_encryption();
}

bool Interface_Main::join_invite(const QString& text) {
    InviteBox box(text, window());
    if (!box.exec() || !box.invite())
        return false;
    try {
        setConfAll(invite_conf_changes(*box.invite()));
    } catch (const std::exception& e) {
        show_info_bar(this, QStringLiteral("无法保存邀请的设置：") + qstr(e.what()), false);
        return false;
    }
    load_fields();
    show_info_bar(this, QStringLiteral("已保存邀请的设置，点击“启动”加入"), true);
    return true;
}

void Interface_Main::copy_invite() {
    const QString message = copy_invite_to_clipboard(window());
    show_info_bar(this, message, message.startsWith(QStringLiteral("已复制")));
}

void Interface_Main::start_or_stop() {
    Card_Buttons->RunN2N();
}

void Interface_Main::open_ping(const QString& address) {
    Card_Buttons->open_ping(address);
}
