// The connection page's invite flow (the box shows the changes, joins only on confirmation, never
// starts edge), copying an invite, the encryption mark and the state bar from edge's lines.
#include "config/edge_conf.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/InfoBar.h"
#include "widgets/LineEdit.h"
#include "widgets/MessageBox.h"

#include "pages/Card_Buttons.h"
#include "pages/Func_UI.h"
#include "pages/Interface_Main.h"
#include "pages/InviteFlow.h"

#include "support/FakeRuntime.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString link =
    "lanvoy://join?v=1&server=n2n.example.com:7654&group=Friends01&auto=1&key=TopSecret9&cipher=chacha20";

class InvitePage : public testing::Test {
protected:
    Interface_Main& open_page(const std::vector<std::string>& conf) {
        runtime_.write_conf(conf);
        page_ = std::make_unique<Interface_Main>(session_);
        (void)MessageBox::takeHistory();
        return *page_;
    }
    EdgeConf conf() const { return readConf(runtime_.conf_path()); }

    FakeRuntime runtime_;
    EdgeSession session_;
    std::unique_ptr<Interface_Main> page_;
};

TEST_F(InvitePage, CancelledBoxChangesNothingAndConfirmedOneOnlySavesTheInvite) {
    Interface_Main& page = open_page({"-l old.example.com:1", "-c Group01", "-a 10.0.0.9", "-E"});
    const EdgeConf before = conf();

    MessageBox::setNextAnswers({false});
    EXPECT_FALSE(page.join_invite("邀请你：" + link + " 快来"));
    EXPECT_EQ(conf(), before);
    const auto shown = MessageBox::takeHistory();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, "加入邀请");
    EXPECT_TRUE(shown[0].content.contains("服务器：old.example.com:1 → n2n.example.com:7654"))
        << (shown[0].content).toStdString();
    EXPECT_TRUE(shown[0].content.contains("虚拟局域网IP：10.0.0.9 → 自动分配"))
        << (shown[0].content).toStdString();
    EXPECT_TRUE(shown[0].content.contains("已包含密钥")) << (shown[0].content).toStdString();
    EXPECT_FALSE(shown[0].content.contains("TopSecret9"));
    {
        InviteBox box(link, &page);
        EXPECT_EQ(box.linkEdit->echoMode(), QLineEdit::Password) << "the key is in the link";
        box.linkEdit->setText("lanvoy://join?v=1&server=a.b:1&group=Friends01");
        EXPECT_EQ(box.linkEdit->echoMode(), QLineEdit::Normal);
        EXPECT_TRUE(box.yesButton()->isEnabled());
        box.linkEdit->setText("lanvoy://join?v=1&server=a.b:1&group=Friends01&v=1");
        EXPECT_FALSE(box.yesButton()->isEnabled());
    }

    MessageBox::setNextAnswers({true});
    EXPECT_TRUE(page.join_invite(link));
    const EdgeConf after = conf();
    EXPECT_EQ(after.value("-l"), "n2n.example.com:7654");
    EXPECT_EQ(after.value("-c"), "Friends01");
    EXPECT_FALSE(after.contains("-a"));
    EXPECT_EQ(after.value("-k"), "TopSecret9");
    EXPECT_TRUE(after.contains("-A4"));
    EXPECT_TRUE(after.contains("-E"));
    EXPECT_EQ(page.Card_Server->Server_Edit->currentText(), "n2n.example.com:7654");
    EXPECT_EQ(page.Card_GroupName->groupname_edit->text(), "Friends01");
    EXPECT_TRUE(page.Card_LanIP->make_dhcp_btn->isChecked());
    EXPECT_EQ(page.Card_GroupName->encryption_mark->text(), "已加密");
    // Joining is not starting.
    EXPECT_EQ(page.Card_Buttons->start_btn->text(), "启动");
}

TEST_F(InvitePage, RefusedLinkCannotBeConfirmed) {
    Interface_Main& page = open_page({"-l old.example.com:1", "-c Group01"});
    const EdgeConf before = conf();
    for (const QString& bad :
         {QString("lanvoy://join?v=1&server=a.b:1&group=Friends01&d=tap9"),
          QString("lanvoy://join?v=1&server=a.b:1%0A-d%20x&group=Friends01"), QString()}) {
        MessageBox::setNextAnswers({true});
        EXPECT_FALSE(page.join_invite(bad)) << bad.toStdString();
        EXPECT_EQ(conf(), before) << bad.toStdString();
    }
    const auto shown = MessageBox::takeHistory();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].content, "邀请链接含有不认识的内容：d");
    EXPECT_TRUE(shown[1].content.startsWith("邀请中的服务器格式不正确")) << (shown[1].content).toStdString();
}

TEST_F(InvitePage, CopiedInviteHoldsTheKeyOnlyWhenTheUserSaysSo) {
    Interface_Main& page = open_page({"-l n2n.example.com:7654", "-c Friends01", "-k TopSecret9", "-A5"});
    QClipboard* clipboard = QApplication::clipboard();

    MessageBox::setNextAnswers({false});
    page.copy_invite();
    EXPECT_TRUE(clipboard->text().startsWith("加入我的 Lanvoy 虚拟局域网："))
        << (clipboard->text()).toStdString();
    EXPECT_TRUE(
        clipboard->text().contains("lanvoy://join?v=1&server=n2n.example.com:7654&group=Friends01&auto=1"));
    EXPECT_FALSE(clipboard->text().contains("TopSecret9"));

    MessageBox::setNextAnswers({true});
    page.copy_invite();
    EXPECT_TRUE(clipboard->text().endsWith("&key=TopSecret9&cipher=speck"))
        << (clipboard->text()).toStdString();
    EXPECT_EQ(MessageBox::takeHistory().size(), 2);
}

TEST_F(InvitePage, EncryptionMarkFollowsTheFileAndWhatEdgeReports) {
    Interface_Main& page = open_page({"-l a.b:1", "-c Friends01"});
    QLabel* mark = page.Card_GroupName->encryption_mark;
    EXPECT_EQ(mark->text(), "未加密");
    EXPECT_TRUE(mark->toolTip().contains("-k")) << (mark->toolTip()).toStdString();

    page_.reset();
    Interface_Main& keyed = open_page({"-l a.b:1", "-c Friends01", "-k pw"});
    emit session_.log_line("[2026-12-14 23:23:16] using ChaCha20 cipher.");
    QApplication::processEvents();
    EXPECT_EQ(keyed.Card_GroupName->encryption_mark->text(), "已加密 · ChaCha20");
    // An edge started before the key was set still runs in clear.
    emit session_.log_line("[2026-12-14 04:25:54] using null cipher.");
    QApplication::processEvents();
    EXPECT_EQ(keyed.Card_GroupName->encryption_mark->text(), "未加密");
}

TEST_F(InvitePage, StateBarShowsTheRefusalUntilEdgeRegisters) {
    Interface_Main& page = open_page({"-l a.b:1", "-c Friends01", "-a 10.0.0.9"});
    QSignalSpy told(&page, &Interface_Main::trouble_changed);
    const auto bars = [&page] { return InfoBar::barsOn(&page); };

    emit session_.log_line(
        "[2026-12-14 18:38:53] ERROR: authentication error, MAC or IP address already in use "
        "or not released yet by supernode");
    QApplication::processEvents();
    ASSERT_EQ(bars().size(), 1);
    EXPECT_TRUE(bars()[0]->content().contains("一到两分钟后会自动恢复"))
        << (bars()[0]->content()).toStdString();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0][0].toString(), "服务器仍保留上次连接，稍后自动恢复");

    emit session_.log_line("[2026-12-14 18:40:13] [OK] edge <<< ================ >>> supernode");
    QApplication::processEvents();
    EXPECT_TRUE(told.size() == 2 && told[1][0].toString().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(bars().size(), 0, 3000);
}

} // namespace
