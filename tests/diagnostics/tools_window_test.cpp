// The diagnostics window: its frame, the three tabs in order, switching between them, and the
// own address reaching the ping tab.
#include "widgets/LineEdit.h"
#include "widgets/Pivot.h"

#include "diagnostics/Interface_Tool.h"
#include "diagnostics/NATTestBox.h"
#include "diagnostics/OnlineGameBox.h"
#include "diagnostics/PingBox.h"

#include "support/FakeRuntime.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QStackedWidget>

namespace {

TEST(TestToolsWindow, ThreeTabsInOrderOpeningOnPing) {
    FakeRuntime runtime;
    TestTools tools("10.1.2.3");

    EXPECT_EQ(tools.windowTitle(), "Lanvoy 测试工具");
    EXPECT_EQ(tools.size(), QSize(500, 550));
    EXPECT_EQ(tools.minimumSize(), tools.maximumSize());
    EXPECT_TRUE(tools.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(tools.parent(), nullptr);

    const struct {
        const char* key;
        const char* text;
        QWidget* page;
    } tabs[] = {
        {"PingBox", "Ping", tools.PingBox},
        {"OnlineGameBox", "联机相关", tools.OnlineGameBox},
        {"Setting_Interface", "NAT检测", tools.Setting_Interface},
    };
    ASSERT_EQ(tools.pivot->routeKeys().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tools.pivot->routeKeys()[i], tabs[i].key);
        EXPECT_EQ(tools.pivot->item(tabs[i].key)->text(), tabs[i].text);
        EXPECT_EQ(tabs[i].page->objectName(), tabs[i].key);
        EXPECT_EQ(tools.stackedWidget->widget(i), tabs[i].page);
    }
    EXPECT_EQ(tools.pivot->currentRouteKey(), "PingBox");
    EXPECT_EQ(tools.stackedWidget->currentWidget(), tools.PingBox);
    EXPECT_EQ(tools.PingBox->PingAddrEdit->text(), "10.1.2.");

    for (const auto& tab : {tabs[2], tabs[1], tabs[0]}) {
        tools.pivot->setCurrentItem(tab.key);
        EXPECT_EQ(tools.stackedWidget->currentWidget(), tab.page) << tab.key;
    }
}

} // namespace
