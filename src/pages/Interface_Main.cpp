#include "pages/Interface_Main.h"

#include "config/edge_conf.h"
#include "config/settings.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/HyperlinkButton.h"
#include "widgets/IconBadge.h"
#include "widgets/TeachingTip.h"
#include "widgets/ToolTipFilter.h"

#include "pages/Card_Buttons.h"
#include "pages/Func_UI.h"
#include "servers/Interface_Ping.h"
#include "servers/Interface_Server.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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
    groupname_edit = new CopyLineEdit(this);
    groupname_edit->setAlignment(Qt::AlignCenter);
    bodyLayout()->addWidget(groupname_edit);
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
    const ConnectionFields fields = connection_fields(readConf());
    const QString server = QString::fromStdString(fields.server);
    const QString address = QString::fromStdString(fields.address.value_or(std::string()));
    const QString group = QString::fromStdString(fields.group);

    Card_Server->Server_Edit->addItems(merged_servers());
    const int stored = Card_Server->Server_Edit->findText(server, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (stored >= 0)
        Card_Server->Server_Edit->setCurrentIndex(stored);
    else
        Card_Server->Server_Edit->setEditText(server);

    if (address.isEmpty()) {
        Card_LanIP->vlanip_edit->setText(kAutoAssignPlaceholder);
        Card_LanIP->make_dhcp_btn->setChecked(true);
    } else {
        Card_LanIP->vlanip_edit->setText(address);
    }
    // Connected only now, so that restoring the stored state neither shows the tip nor keeps a
    // previous value.
    connect(Card_LanIP->make_dhcp_btn, &QCheckBox::toggled, Card_LanIP, &Card_LanIP::on_dhcp_toggle);

    Card_GroupName->groupname_edit->setText(group);
}

void Interface_Main::start_or_stop() {
    Card_Buttons->RunN2N();
}

void Interface_Main::open_ping(const QString& address) {
    Card_Buttons->open_ping(address);
}
