// Tab bar, switch, icons, cards, line edit, table, menu and the secondary window frame.
#include "config/paths.h"
#include "config/qt_text.h"

#include "widgets/Buttons.h"
#include "widgets/GroupedSettingCard.h"
#include "widgets/HeaderCard.h"
#include "widgets/IconBadge.h"
#include "widgets/Icons.h"
#include "widgets/LineEdit.h"
#include "widgets/Pivot.h"
#include "widgets/RoundMenu.h"
#include "widgets/SecondaryWindow.h"
#include "widgets/SwitchButton.h"
#include "widgets/TableWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// How many pixels of the image carry the colour (ignoring anti-aliasing fringes).
int pixels_of(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && std::abs(pixel.red() - color.red()) < 8 &&
                std::abs(pixel.green() - color.green()) < 8 && std::abs(pixel.blue() - color.blue()) < 8)
                ++count;
        }
    return count;
}

} // namespace

TEST(Icons, EveryRoleDrawsInTheRequestedColour) {
    QSet<QString> names;
    QSet<QByteArray> drawings;
    for (const FluentIcon icon : all_fluent_icons()) {
        const QString name = fluent_icon_name(icon);
        names.insert(name);
        const QImage image = fluent_icon(icon, QColor("#C42B1C")).pixmap(48, 48).toImage();
        EXPECT_GT(pixels_of(image, QColor("#C42B1C")), 10) << name.toStdString();
        EXPECT_EQ(pixels_of(image, QColor("#333333")), 0) << name.toStdString();
        drawings.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(names.size(), 24);
    EXPECT_EQ(drawings.size(), 24) << "every role has a drawing of its own";
}

TEST(Pivot, SelectionByRouteKeyAndClick) {
    Pivot pivot;
    QSignalSpy changed(&pivot, &Pivot::currentItemChanged);
    pivot.addItem("Main_Interface", "Lanvoy", FluentIcon::Home);
    pivot.addItem("Log_Interface", "运行日志", FluentIcon::Info);
    EXPECT_EQ(pivot.currentRouteKey(), "Main_Interface") << "the first tab is current";
    EXPECT_EQ(changed.count(), 0);

    pivot.setCurrentItem("Log_Interface");
    pivot.setCurrentItem("Log_Interface");
    pivot.setCurrentItem("Missing");
    pivot.item("Main_Interface")->click();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toString(), "Log_Interface");
    EXPECT_EQ(changed.at(1).at(0).toString(), "Main_Interface");
    EXPECT_TRUE(pivot.item("Main_Interface")->isChecked());
    EXPECT_FALSE(pivot.item("Log_Interface")->isChecked());
}

TEST(SwitchButton, ReportsOnlyRealChangesAndShowsItsStateText) {
    SwitchButton button;
    button.setOnText("开");
    button.setOffText("关");
    QSignalSpy changed(&button, &SwitchButton::checkedChanged);
    EXPECT_EQ(button.text(), "关");
    button.setChecked(false);
    EXPECT_EQ(changed.count(), 0);
    button.setChecked(true);
    EXPECT_EQ(button.text(), "开");
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isChecked());
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isChecked()) << "a disabled switch ignores clicks";
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_FALSE(changed.at(1).at(0).toBool());
}

TEST(IconBadge, StyleColourUnlessOverridden) {
    IconBadge success(FluentIcon::Accept, BadgeStyle::Success);
    IconBadge error(FluentIcon::Cancel, BadgeStyle::Error);
    EXPECT_NE(success.backgroundColor(), error.backgroundColor());
    success.setCustomBackgroundColor(QColor("#78AD6E"), QColor("#78AD6E"));
    EXPECT_EQ(success.backgroundColor(), QColor("#78AD6E"));
    success.setBadgeSize(IconBadge::kMedium);
    const QImage drawn = success.grab().toImage();
    EXPECT_GT(pixels_of(drawn, QColor("#78AD6E")), 20);
    EXPECT_GT(pixels_of(drawn, Qt::white), 3) << "the icon shows in white on the badge";
}

TEST(HeaderCard, HeaderCanBeHiddenAndCardsHoldRows) {
    HeaderCard card("服务器");
    card.show();
    EXPECT_EQ(card.headerLabel()->text(), "服务器");
    EXPECT_TRUE(card.isHeaderVisible());
    card.setHeaderVisible(false);
    EXPECT_FALSE(card.isHeaderVisible());
    EXPECT_FALSE(card.headerView()->isVisible());

    GroupedSettingCard settings("软件设置");
    auto* control = new SwitchButton;
    SettingRow* row = settings.addGroup(FluentIcon::CheckBox, "跟随系统启动", "系统启动后自动连接", control);
    settings.addGroup(FluentIcon::Sync, "检查更新", "当前版本：<a href='https://example.org'>问题反馈</a>",
                      nullptr);
    ASSERT_EQ(settings.rows().size(), 2);
    EXPECT_EQ(row->titleLabel()->text(), "跟随系统启动");
    EXPECT_EQ(row->control(), control);
    EXPECT_TRUE(row->isAncestorOf(control));
}

TEST(LineEdit, EmbeddedButtonsSitAtTheirEnds) {
    LineEdit edit;
    edit.resize(300, 33);
    edit.show();
    LineEditButton* right = edit.addButton(FluentIcon::Copy, Qt::AlignRight);
    LineEditButton* left = edit.addButton(FluentIcon::Tag, Qt::AlignLeft);
    QCoreApplication::processEvents();
    EXPECT_EQ(right->parentWidget(), &edit);
    EXPECT_GT(right->geometry().left(), 240);
    EXPECT_LT(left->geometry().right(), 60);
    QSignalSpy clicked(right, &QToolButton::clicked);
    right->click();
    EXPECT_EQ(clicked.count(), 1);
}

TEST(TableWidget, RowHeightsApplyToPresentAndFutureRows) {
    TableWidget table;
    table.setColumnCount(2);
    table.setRowCount(3);
    table.setRowHeights(24);
    table.insertRow(3);
    for (int row = 0; row < table.rowCount(); ++row) {
        EXPECT_EQ(table.rowHeight(row), 24) << row;
    }
    table.setBorderRadius(8);
    EXPECT_EQ(table.borderRadius(), 8);
}

TEST(RoundMenu, ActionsKeepTheirOrderAndIcons) {
    RoundMenu menu;
    menu.addAction(FluentIcon::Home, "Orvane");
    menu.addAction(FluentIcon::Close, "退出");
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[1]->text(), "退出");
    EXPECT_FALSE(menu.actions()[0]->icon().isNull());
    EXPECT_GT(menu.sizeHint().height(), 40);
}

TEST(SecondaryWindow, SharedFrame) {
    set_app_base_dir(LANVOY_RESOURCES_DIR);
    QPointer<SecondaryWindow> window =
        new SecondaryWindow(app_name() + " 服务器管理", QIcon(app_icon_file()), QSize(500, 400));
    EXPECT_EQ(window->windowTitle(), "Lanvoy 服务器管理");
    EXPECT_EQ(window->minimumSize(), QSize(500, 400));
    EXPECT_EQ(window->maximumSize(), QSize(500, 400));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->frameLayout()->contentsMargins(), QMargins(20, 20, 20, 20));
    window->show();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "closing destroys the window";
}

TEST(Buttons, IconsFollowTheButtonKind) {
    PrimaryPushButton primary(FluentIcon::Play, "启动");
    PushButton plain(FluentIcon::Play, "启动");
    const QImage onPrimary = primary.icon().pixmap(24, 24).toImage();
    const QImage onPlain = plain.icon().pixmap(24, 24).toImage();
    EXPECT_GT(pixels_of(onPrimary, Qt::white), 5);
    EXPECT_EQ(pixels_of(onPlain, Qt::white), 0);
}
