#include "pages/Interface_Peers.h"

#include "widgets/InfoBar.h"
#include "widgets/RoundMenu.h"
#include "widgets/TableWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

Interface_Peers::Interface_Peers(QWidget* parent, MembersPoller* poller)
    : QWidget(parent), poller_(poller ? poller : new MembersPoller()) {
    poller_->setParent(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(4);

    status_ = new QLabel(this);
    status_->setContentsMargins(4, 0, 4, 0);
    status_->setTextFormat(Qt::PlainText);
    layout->addWidget(status_);

    stack_ = new QStackedWidget(this);
    empty_ = new QLabel(stack_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setStyleSheet(QStringLiteral("color:#808080;font-size:11pt;"));
    stack_->addWidget(empty_);

    table_ = new TableWidget(stack_);
    table_->setBorderVisible(true);
    table_->setBorderRadius(8);
    table_->setRowHeights(28);
    table_->setWordWrap(false);
    table_->setColumnCount(ColumnCount);
    table_->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("虚拟IP"),
                                       QStringLiteral("连接"), QStringLiteral("延迟"),
                                       QStringLiteral("对端地址"), QStringLiteral("最近活动")});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Name, QHeaderView::Stretch);
    stack_->addWidget(table_);
    layout->addWidget(stack_, 1);

    connect(table_, &QWidget::customContextMenuRequested, this, &Interface_Peers::show_context_menu);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { copy_ip(row); });
    connect(poller_, &MembersPoller::view_signal, this, &Interface_Peers::show_view);
    connect(poller_, &MembersPoller::member_count_signal, this, &Interface_Peers::member_count_signal);

    show_view(poller_->view());
}

void Interface_Peers::set_edge_running(bool running) {
    poller_->set_edge_running(running);
}

bool Interface_Peers::showing_table() const {
    return stack_->currentWidget() == table_;
}

void Interface_Peers::show_empty(const QString& text) {
    status_->hide();
    empty_->setText(text);
    stack_->setCurrentWidget(empty_);
    table_->setRowCount(0);
}

void Interface_Peers::show_view(const MembersView& view) {
    switch (view.state) {
    case MembersView::State::Stopped:
        show_empty(QStringLiteral("未连接"));
        return;
    case MembersView::State::Waiting:
        show_empty(QStringLiteral("正在读取成员列表…"));
        return;
    case MembersView::State::Failed:
        show_empty(QStringLiteral("无法读取成员列表：") + view.reason);
        return;
    case MembersView::State::Listed:
        break;
    }
    const QString supernode =
        view.supernode_address.isEmpty()
            ? QStringLiteral("超级节点 离线")
            : QStringLiteral("超级节点 %1 %2")
                  .arg(view.supernode_address,
                       view.supernode_online ? QStringLiteral("在线") : QStringLiteral("离线"));
    QString status = supernode + QStringLiteral(" · %1 名成员").arg(view.members.size());
    if (!view.notice.isEmpty())
        status += QStringLiteral(" · ") + view.notice;
    status_->setText(status);
    status_->show();
    if (view.members.isEmpty()) {
        empty_->setText(QStringLiteral("暂无其他成员"));
        stack_->setCurrentWidget(empty_);
        table_->setRowCount(0);
        return;
    }
    // The selected member stays selected across refreshes, found again by its MAC.
    const int selected = table_->currentRow();
    const QString selected_mac = selected >= 0 && table_->item(selected, Name)
                                     ? table_->item(selected, Name)->data(Qt::UserRole).toString()
                                     : QString();
    table_->setRowCount(static_cast<int>(view.members.size()));
    for (int row = 0; row < view.members.size(); ++row) {
        const MemberRow& member = view.members[row];
        QTableWidgetItem* name = cell(member.name);
        name->setData(Qt::UserRole, member.mac);
        name->setToolTip(member.mac);
        table_->setItem(row, Name, name);
        table_->setItem(row, VirtualIp,
                        cell(member.virtual_ip.isEmpty() ? QStringLiteral("—") : member.virtual_ip));
        table_->item(row, VirtualIp)->setData(Qt::UserRole, member.virtual_ip);
        table_->setItem(row, Path, cell(member.path));
        table_->setItem(row, Latency, cell(member.latency));
        table_->setItem(row, PublicAddress, cell(member.public_address));
        table_->setItem(row, LastSeen, cell(member.last_seen));
        if (!selected_mac.isEmpty() && member.mac == selected_mac)
            table_->selectRow(row);
    }
    stack_->setCurrentWidget(table_);
}

QMenu* Interface_Peers::row_menu(int row) {
    const QTableWidgetItem* ip_item = table_->item(row, VirtualIp);
    const QString ip = ip_item ? ip_item->data(Qt::UserRole).toString() : QString();
    auto* menu = new RoundMenu(QString(), this);
    QAction* copy = menu->addAction(FluentIcon::Copy, QStringLiteral("复制IP"));
    QAction* ping = menu->addAction(FluentIcon::HighSpeed, QStringLiteral("Ping"));
    copy->setEnabled(!ip.isEmpty());
    ping->setEnabled(!ip.isEmpty());
    connect(copy, &QAction::triggered, this, [this, row] { copy_ip(row); });
    connect(ping, &QAction::triggered, this, [this, ip] { emit ping_signal(ip); });
    return menu;
}

void Interface_Peers::copy_ip(int row) {
    const QTableWidgetItem* ip_item = table_->item(row, VirtualIp);
    const QString ip = ip_item ? ip_item->data(Qt::UserRole).toString() : QString();
    if (ip.isEmpty())
        return;
    QApplication::clipboard()->setText(ip);
    show_info_bar(window(), QStringLiteral("已复制 ") + ip, true);
}

void Interface_Peers::show_context_menu(const QPoint& position) {
    const int row = table_->rowAt(position.y());
    if (row < 0)
        return;
    QMenu* menu = row_menu(row);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(table_->viewport()->mapToGlobal(position));
}

void Interface_Peers::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    poller_->set_visible(true);
}

void Interface_Peers::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    poller_->set_visible(false);
}
