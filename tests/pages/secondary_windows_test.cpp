// What opening a secondary window from the connection page does to the main window's log view.
#include "widgets/Buttons.h"
#include "widgets/HyperlinkButton.h"
#include "widgets/LineEdit.h"
#include "widgets/TextEdits.h"

#include "diagnostics/Interface_Tool.h"
#include "diagnostics/PingBox.h"
#include "pages/Card_Buttons.h"
#include "pages/Interface_Log.h"
#include "pages/Interface_Main.h"
#include "pages/Interface_Peers.h"
#include "servers/Interface_Ping.h"
#include "servers/Interface_Server.h"

#include "app/Lanvoy.h"

#include "support/FakeRuntime.h"
#include "support/FakeStartupHost.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace {

class SecondaryWindows : public testing::Test {
protected:
    void SetUp() override {
        FakeStartupHost().install();
        window_ = std::make_unique<MainWindow>();
        page_ = qobject_cast<Interface_Main*>(window_->Main_Interface);
    }

    FakeRuntime runtime_;
    std::unique_ptr<MainWindow> window_;
    Interface_Main* page_ = nullptr;
};

TEST_F(SecondaryWindows, OpeningAnyOfThemLeavesTheLogViewOnlyItsFontSize) {
    Card_Server* server = page_->Card_Server;
    Card_Buttons* buttons = page_->Card_Buttons;
    const struct {
        const char* what;
        QAbstractButton* button;
        std::function<QWidget*()> opened;
    } cases[] = {
        {"latency", server->server_pingbox, [&] { return server->ServersPingBoxWindow.data(); }},
        {"manager (link)", server->get_server_link, [&] { return server->MangeServersWindow.data(); }},
        {"manager (menu)", server->manage_server_label, [&] { return server->MangeServersWindow.data(); }},
        {"diagnostics", buttons->test_btn, [&] { return buttons->TestToolsWindow.data(); }},
    };
    const QString framed = window_->Log_Interface->LogEdit->styleSheet();
    ASSERT_NE(framed, QStringLiteral("font-size:10pt;"));
    for (const auto& c : cases) {
        window_->Log_Interface->LogEdit->setStyleSheet(framed);
        c.button->click();
        QPointer<QWidget> opened = c.opened();
        ASSERT_TRUE(opened) << c.what;
        EXPECT_TRUE(opened->isVisible()) << c.what;
        EXPECT_EQ(window_->Log_Interface->LogEdit->styleSheet(), QStringLiteral("font-size:10pt;")) << c.what;
        opened->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 3000))
            << c.what << ": destroyed on close";
    }
}

TEST_F(SecondaryWindows, PingFromTheMembersPageOpensTheDiagnosticsWindowOnThatAddress) {
    emit window_->Peers_Interface->ping_signal(QStringLiteral("10.66.0.2"));
    QPointer<QWidget> opened = page_->Card_Buttons->TestToolsWindow.data();
    ASSERT_TRUE(opened);
    auto* tools = qobject_cast<TestTools*>(opened.data());
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->stackedWidget->currentWidget(), tools->PingBox);
    EXPECT_EQ(tools->PingBox->PingAddrEdit->text(), QStringLiteral("10.66.0.2"));
    opened->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isNull(); }, 3000));
}

} // namespace
