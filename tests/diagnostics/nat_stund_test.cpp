// The NAT test tab with the real probe against Debian's stund on 127.0.0.1 and 127.0.0.2, which
// the CTest fixture "stund" starts: a loopback client is not behind any NAT.
#include "widgets/Buttons.h"
#include "widgets/ComboBox.h"
#include "widgets/TextEdits.h"

#include "diagnostics/NATTestBox.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

TEST(NATTestAgainstStund, LoopbackShowsOpenInternet) {
    NATTestBox box;
    box.StunServerEdit->setCurrentText("127.0.0.1:3478");
    box.StunTestBtn->click();
    EXPECT_EQ(box.StunTestResult->toPlainText(), "开始测试...127.0.0.1:3478");
    // Well inside the page's own 20 s limit, which would show its time-out text instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.StunTestBtn->isEnabled(); }, 25000));
    EXPECT_EQ(box.StunTestResult->toPlainText(),
              "NAT类型：Open Internet\n外网IP：127.0.0.1\n外网端口：54320\nP2P：可直连或有概率直连");
}

} // namespace
