// What a screen reader meets in the widget set: tabs that are page tabs and switch pages, named
// icon-only buttons, switches that are check boxes named by their row.
#include "widgets/Buttons.h"
#include "widgets/GroupedSettingCard.h"
#include "widgets/LineEdit.h"
#include "widgets/Pivot.h"
#include "widgets/SwitchButton.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QStackedWidget>

namespace {

QAccessibleInterface* reader_view(QObject* object) {
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(view, nullptr);
    return view;
}

} // namespace

TEST(AccessibilityTest, TabsArePageTabsThatSwitchTheirPageThroughTheirAction) {
    QWidget window;
    Pivot pivot(&window);
    QStackedWidget stack(&window);
    const QStringList keys{"Main_Interface", "Log_Interface", "Setting_Interface"};
    const QStringList texts{"Lanvoy", "运行日志", "软件设置"};
    for (int i = 0; i < keys.size(); ++i)
        add_pivot_page(&pivot, &stack, new QLabel(texts[i]), keys[i], texts[i], FluentIcon::Home);
    QObject::connect(&pivot, &Pivot::currentItemChanged, &stack,
                     [&](const QString& key) { show_pivot_page(&stack, key); });

    QAccessibleInterface* bar = reader_view(&pivot);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->role(), QAccessible::PageTabList);

    for (const int i : {1, 2, 0}) {
        SCOPED_TRACE(keys[i].toStdString());
        QAccessibleInterface* tab = reader_view(pivot.item(keys[i]));
        ASSERT_TRUE(tab);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), texts[i]);
        EXPECT_FALSE(tab->state().selected);
        ASSERT_TRUE(tab->actionInterface());
        ASSERT_TRUE(
            tab->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(stack.currentWidget()->objectName(), keys[i]);
        EXPECT_EQ(pivot.currentRouteKey(), keys[i]);
        EXPECT_TRUE(tab->state().selected);
    }
}

TEST(AccessibilityTest, IconOnlyButtonsAreNamedByTheirToolTips) {
    QWidget window;
    auto* tool = new TransparentToolButton(FluentIcon::HighSpeed, &window);
    LineEdit edit(&window);
    QAbstractButton* embedded = edit.addButton(FluentIcon::Copy, Qt::AlignRight);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(tool), embedded}) {
        for (const QString& tip : {QStringLiteral("服务器Ping测试"), QStringLiteral("复制")}) {
            button->setToolTip(tip);
            QAccessibleInterface* view = reader_view(button);
            ASSERT_TRUE(view);
            EXPECT_EQ(view->role(), QAccessible::Button);
            EXPECT_EQ(view->text(QAccessible::Name), tip) << "the name follows a changed tool tip";
        }
    }
}

TEST(AccessibilityTest, SwitchesAreCheckBoxesNamedByTheirRowAndToggledByTheirAction) {
    GroupedSettingCard card(QStringLiteral("软件设置"));
    auto* watchdog = new SwitchButton;
    auto* linked = new SwitchButton;
    card.addGroup(FluentIcon::Minimize, QStringLiteral("进程守护"), QStringLiteral("说明"), watchdog);
    card.addGroup(FluentIcon::CommandPrompt, QStringLiteral("<a href=\"https://example.org/\">附加参数</a>"),
                  QString(), linked);

    QAccessibleInterface* view = reader_view(watchdog);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->role(), QAccessible::CheckBox);
    EXPECT_EQ(view->text(QAccessible::Name), "进程守护");
    EXPECT_EQ(reader_view(linked)->text(QAccessible::Name), "附加参数") << "a linked title is read as text";
    EXPECT_TRUE(view->state().checkable);

    for (const bool expected : {true, false}) {
        ASSERT_TRUE(view->actionInterface());
        view->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        EXPECT_EQ(watchdog->isChecked(), expected);
        EXPECT_EQ(view->state().checked, expected);
    }
}
