// The NAT test tab with the real probe against Debian's coturn, which the CTest fixture "coturn"
// starts on 127.0.0.1 and 127.0.0.2: with RFC 5780 on port 3478 it can test, and a loopback client
// is behind no NAT; without it (port 3490) the page says that the server cannot test.
#include "widgets/Buttons.h"
#include "widgets/ComboBox.h"
#include "widgets/TextEdits.h"

#include "diagnostics/NATTestBox.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

TEST(NATTestAgainstCoturn, TrueAnswerOrCannotTest) {
    const struct {
        const char* server;
        const char* result;
    } cases[] = {
        {"127.0.0.1:3478",
         "NAT类型：Open Internet\n外网IP：127.0.0.1\n外网端口：54320\nP2P：可直连或有概率直连"},
        {"127.0.0.1:3490", "NAT类型：服务器不支持NAT类型检测\n外网IP：127.0.0."
                           "1\n外网端口：54320\n提示：请选择其他NAT测试服务器"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        NATTestBox box;
        box.StunServerEdit->setCurrentText(c.server);
        box.StunTestBtn->click();
        // Well inside the page's own 20 s limit, which would show its time-out text instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.StunTestBtn->isEnabled(); }, 25000));
        EXPECT_EQ(box.StunTestResult->toPlainText(), QString::fromUtf8(c.result));
    }
}

} // namespace
