#include "diagnostics/Interface_Tool.h"

#include "config/qt_text.h"

#include "widgets/Pivot.h"

#include "diagnostics/NATTestBox.h"
#include "diagnostics/OnlineGameBox.h"
#include "diagnostics/PingBox.h"

#include <QIcon>
#include <QStackedWidget>
#include <QVBoxLayout>

TestTools::TestTools(const QString& own_address)
    : SecondaryWindow(app_name() + QStringLiteral(" 测试工具"), QIcon(app_icon_file()), QSize(500, 550)) {
    pivot = new Pivot(this);
    stackedWidget = new QStackedWidget(this);
    vBoxLayout = frameLayout();

    PingBox = new ::PingBox(own_address, this);
    OnlineGameBox = new ::OnlineGameBox(this);
    Setting_Interface = new NATTestBox(this);
    addSubInterface(PingBox, QStringLiteral("PingBox"), QStringLiteral("Ping"), FluentIcon::Menu);
    addSubInterface(OnlineGameBox, QStringLiteral("OnlineGameBox"), QStringLiteral("联机相关"),
                    FluentIcon::Game);
    addSubInterface(Setting_Interface, QStringLiteral("Setting_Interface"), QStringLiteral("NAT检测"),
                    FluentIcon::Tag);

    vBoxLayout->addWidget(pivot, 0, Qt::AlignHCenter);
    vBoxLayout->addWidget(stackedWidget);

    connect(pivot, &Pivot::currentItemChanged, this, &TestTools::onCurrentIndexChanged);
    stackedWidget->setCurrentWidget(PingBox);
    pivot->setCurrentItem(PingBox->objectName());
}

void TestTools::addSubInterface(QWidget* widget, const QString& objectName, const QString& text,
                                FluentIcon icon) {
    add_pivot_page(pivot, stackedWidget, widget, objectName, text, icon);
}

void TestTools::onCurrentIndexChanged(const QString& routeKey) {
    show_pivot_page(stackedWidget, routeKey);
}
