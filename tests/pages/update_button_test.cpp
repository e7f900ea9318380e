// The settings page's update button against a local HTTPS service: the check's outcomes and the
// button disabled while it runs.
#include "util/Config.h"

#include "service/HttpClient.h"
#include "service/ServiceAddress.h"

#include "widgets/Buttons.h"
#include "widgets/InfoBar.h"
#include "widgets/MessageBox.h"

#include "SettingsPageFixture.h"
#include "support/TestHttpServer.h"
#include "support/UrlRecorder.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QTest>
#include <QUrl>

#include <functional>
#include <optional>
#include <stdexcept>

namespace {

TEST_F(SettingsPageTest, UpdateButtonReportsTheCheckAndIsDisabledWhileItRuns) {
    TestHttpServer server;
    trust_ca_certificate(server.ca_certificate());
    server.answer(QUrl(QString::fromUtf8(CONFIG::CHECK_UPDATE_URL.data())).path().toUtf8(),
                  {200,
                   R"({"ver": "9.9", "content": "说明", "url": "https://dl.example/lanvoy"})",
                   "application/json",
                   {},
                   700});
    UrlRecorder browser;
    QDesktopServices::setUrlHandler("https", &browser, "open");

    struct Case {
        const char* name;
        QString base;
        std::function<std::optional<ServiceRecord>()> check; // null: the real check
        QStringList bars;                                    // what each bar's text starts with
        QColor background;
        QStringList opened;
    };
    // clang-format off
    const Case cases[] = {
        {"service unreachable", "https://127.0.0.1:1", nullptr, {"检查更新失败："}, QColor("#F3D399"), {}},
        {"newer version", server.base_url(), nullptr, {}, QColor(), {"https://dl.example/lanvoy"}},
        {"current version", server.base_url(), [] () -> std::optional<ServiceRecord> { return std::nullopt; },
         {"已是最新"}, QColor("#B5D2B0"), {}},
        {"check fault", server.base_url(), [] () -> std::optional<ServiceRecord> { throw std::runtime_error("坏了"); },
         {"检查更新失败：坏了"}, QColor("#F3D399"), {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_service_base_url(c.base);
        browser.opened.clear();
        SettingCard* card = build();
        if (c.check)
            card->update_check = c.check;
        MessageBox::takeHistory();
        if (!c.opened.isEmpty())
            MessageBox::setNextAnswers({true});

        testing::internal::CaptureStdout();
        QTest::mouseClick(card->CheckUpdate_Btn, Qt::LeftButton);
        EXPECT_FALSE(card->CheckUpdate_Btn->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return card->CheckUpdate_Btn->isEnabled(); }, 15000));
        testing::internal::GetCapturedStdout();

        const QStringList bars = bar_texts(window.get());
        ASSERT_EQ(bars.size(), c.bars.size());
        for (qsizetype i = 0; i < bars.size(); ++i)
            EXPECT_TRUE(bars[i].startsWith(c.bars[i])) << bars[i].toStdString();
        if (!c.bars.isEmpty()) {
            EXPECT_EQ(InfoBar::barsOn(window.get()).first()->backgroundColor(), c.background);
        }
        const QList<MessageBox::Answered> boxes = MessageBox::takeHistory();
        ASSERT_EQ(boxes.size(), c.opened.isEmpty() ? 0 : 1);
        if (!boxes.isEmpty()) {
            EXPECT_EQ(boxes[0].title, "Lanvoy 有新版本 9.9");
        }
        EXPECT_EQ(browser.opened, c.opened);
    }
    QDesktopServices::unsetUrlHandler("https");
}

} // namespace
