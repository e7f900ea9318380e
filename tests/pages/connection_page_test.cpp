// The connection page as it opens from edge's parameter file, and its own small behaviours.
#include "host/host.h"

#include "config/edge_conf.h"
#include "config/settings.h"

#include "widgets/Buttons.h"
#include "widgets/CheckBox.h"
#include "widgets/ComboBox.h"
#include "widgets/IconBadge.h"
#include "widgets/TeachingTip.h"

#include "pages/Card_Buttons.h"
#include "pages/Func_UI.h"
#include "pages/Interface_Main.h"

#include "support/AdapterRefusal.h"
#include "support/FakeRuntime.h"
#include "support/QtPrinters.h"
#include "support/TunDevice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <vector>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

QStringList items_of(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

TeachingTip* visible_tip(QWidget* owner) {
    for (TeachingTip* tip : owner->findChildren<TeachingTip*>())
        if (tip->isVisible())
            return tip;
    return nullptr;
}

class ConnectionPage : public testing::Test {
protected:
    // The free and custom lists together hold a:1, b:2, c:3 and a second a:1.
    void store_servers() {
        saveSetting("FreeServer", "a:1, b:2");
        saveSetting("CustomServer", "c:3,,a:1");
    }

    Interface_Main& open_page() {
        page_ = std::make_unique<Interface_Main>(session_);
        return *page_;
    }

    FakeRuntime runtime_;
    EdgeSession session_;
    std::unique_ptr<Interface_Main> page_;
};

TEST_F(ConnectionPage, FirstStartSeedsTheFileAndShowsIt) {
    store_servers();
    Interface_Main& page = open_page();

    const std::string text = read_file(runtime_.conf_path());
    const std::string foreground = host::edge_foreground_option();
    const std::string third = foreground.empty() ? "-x 1" : foreground;
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        text, match, std::regex("-I [0-9a-f]{12}\r\n-c ([A-Z0-9]{8})\r\n" + third + "\r\n-E\r\n-r\r\n")))
        << text;

    EXPECT_EQ(page.Card_Server->Server_Edit->currentText(), QString());
    EXPECT_EQ(items_of(page.Card_Server->Server_Edit), (QStringList{"a:1", "b:2", "c:3", "a:1"}));
    EXPECT_EQ(page.Card_LanIP->vlanip_edit->text(), QStringLiteral("等待自动分配"));
    EXPECT_TRUE(page.Card_LanIP->make_dhcp_btn->isChecked());
    EXPECT_EQ(page.Card_LanIP->vlanip_edit_prev_value, QString());
    EXPECT_EQ(page.Card_GroupName->groupname_edit->text(), QString::fromStdString(match[1].str()));
    EXPECT_EQ(visible_tip(page.Card_LanIP), nullptr) << "restoring the check box must not show the tip";
    EXPECT_FALSE(page.Card_Server->run_status->isVisibleTo(&page));
    EXPECT_FALSE(page.Card_Buttons->start_btn->isEnabled()) << "enabled only by the first clock tick";
    EXPECT_EQ(page.Card_Buttons->start_btn->text(), QStringLiteral("启动"));
    EXPECT_FALSE(session_.has_scheduler());
}

TEST_F(ConnectionPage, StoredServerIsSelectedOrShownAsText) {
    const struct {
        const char* stored;
        int index; // -1: shown as text, not chosen from the list
        const char* text;
    } cases[] = {
        {"b:2", 1, "b:2"}, {"a:1", 0, "a:1"}, {"c:3", 2, "c:3"}, {"d:4", -1, "d:4"}, {"B:2", -1, "B:2"}};
    store_servers();
    for (const auto& c : cases) {
        runtime_.write_conf({std::string("-l ") + c.stored, "-c Group01"});
        Interface_Main& page = open_page();
        EditableComboBox* box = page.Card_Server->Server_Edit;
        EXPECT_EQ(box->currentText(), QString(c.text)) << c.stored;
        EXPECT_EQ(box->count(), 4) << c.stored;
        if (c.index >= 0) {
            EXPECT_EQ(box->currentIndex(), c.index) << c.stored;
        }
    }
}

TEST_F(ConnectionPage, EmptyServerListLeavesOnlyTheStoredText) {
    runtime_.write_conf({"-l my.host:7777"});
    Interface_Main& page = open_page();
    EXPECT_EQ(page.Card_Server->Server_Edit->count(), 0);
    EXPECT_EQ(page.Card_Server->Server_Edit->currentText(), QStringLiteral("my.host:7777"));
}

TEST_F(ConnectionPage, StoredAddressTurnsAutoAssignOff) {
    const struct {
        std::string line;
        QString field;
        bool checked;
    } cases[] = {{"-a 10.1.2.3", "10.1.2.3", false},
                 {"-a", QStringLiteral("等待自动分配"), true},
                 {"-c Group01", QStringLiteral("等待自动分配"), true}};
    for (const auto& c : cases) {
        runtime_.write_conf({c.line});
        Interface_Main& page = open_page();
        EXPECT_EQ(page.Card_LanIP->vlanip_edit->text(), c.field) << c.line;
        EXPECT_EQ(page.Card_LanIP->make_dhcp_btn->isChecked(), c.checked) << c.line;
    }
}

TEST_F(ConnectionPage, ToggleRemembersTheFieldAndShowsTheTip) {
    runtime_.write_conf({"-a 10.1.2.3"});
    Interface_Main& page = open_page();
    page.show();
    Card_LanIP* card = page.Card_LanIP;

    card->make_dhcp_btn->setChecked(true);
    EXPECT_EQ(card->vlanip_edit->text(), QStringLiteral("等待自动分配"));
    EXPECT_EQ(card->vlanip_edit_prev_value, QStringLiteral("10.1.2.3"));
    TeachingTip* tip = visible_tip(card);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->content(), QStringLiteral("如果自动分配失效\n请尝试自定义虚拟局域网IP"));
    EXPECT_EQ(tip->title(), QString());
    EXPECT_EQ(tip->target(), card->make_dhcp_btn);
    EXPECT_EQ(tip->tailPosition(), TailPosition::Top);
    EXPECT_EQ(tip->duration(), 2000);

    card->make_dhcp_btn->setChecked(false);
    EXPECT_EQ(card->vlanip_edit->text(), QStringLiteral("10.1.2.3"));

    // An address edge assigned while auto-assign was on comes back the same way.
    emit page.Card_Buttons->update_vlanip_signal(QStringLiteral("10.149.0.7"));
    card->make_dhcp_btn->setChecked(true);
    card->make_dhcp_btn->setChecked(false);
    EXPECT_EQ(card->vlanip_edit->text(), QStringLiteral("10.149.0.7"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return visible_tip(card) == nullptr; }, 5000))
        << "the tip closes by itself";
}

TEST_F(ConnectionPage, FirstUncheckAfterAutoAssignStartEmptiesTheField) {
    Interface_Main& page = open_page();
    page.Card_LanIP->make_dhcp_btn->setChecked(false);
    EXPECT_EQ(page.Card_LanIP->vlanip_edit->text(), QString());
    // Checking again stores what the field held at that moment, here the empty text.
    page.Card_LanIP->vlanip_edit->setText(QStringLiteral("192.168.7.7"));
    page.Card_LanIP->make_dhcp_btn->setChecked(true);
    page.Card_LanIP->make_dhcp_btn->setChecked(false);
    EXPECT_EQ(page.Card_LanIP->vlanip_edit->text(), QStringLiteral("192.168.7.7"));
}

TEST_F(ConnectionPage, CopyButtonsCopyNonEmptyFieldsOnly) {
    runtime_.write_conf({"-c Group01"});
    Interface_Main& page = open_page();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const struct {
        CopyLineEdit* field;
        QString text;
    } cases[] = {{page.Card_LanIP->vlanip_edit, QStringLiteral("等待自动分配")},
                 {page.Card_GroupName->groupname_edit, QStringLiteral("Group01")},
                 {page.Card_GroupName->groupname_edit, QString()}};
    for (const auto& c : cases) {
        clipboard->setText(QStringLiteral("before"));
        c.field->setText(c.text);
        QSignalSpy copied(c.field, &CopyLineEdit::copySignal);
        c.field->copyButton->click();
        const QString expected = c.text.isEmpty() ? QStringLiteral("before") : c.text;
        EXPECT_EQ(clipboard->text(), expected) << c.text.toStdString();
        ASSERT_EQ(copied.count(), c.text.isEmpty() ? 0 : 1) << c.text.toStdString();
        if (!c.text.isEmpty()) {
            EXPECT_EQ(copied.first().first().toString(), c.text);
        }
    }
}

TEST_F(ConnectionPage, RefillMakesTheFirstServerCurrent) {
    store_servers();
    runtime_.write_conf({"-l c:3"});
    Interface_Main& page = open_page();
    saveSetting("CustomServer", "e:5");
    page.Card_Server->update_combobox();
    EXPECT_EQ(items_of(page.Card_Server->Server_Edit), (QStringList{"a:1", "b:2", "e:5"}));
    EXPECT_EQ(page.Card_Server->Server_Edit->currentIndex(), 0);
    EXPECT_EQ(page.Card_Server->Server_Edit->currentText(), QStringLiteral("a:1"));
}

TEST_F(ConnectionPage, StartButtonLabelAndIconFollowTheSignal) {
    Interface_Main& page = open_page();
    Card_Buttons* buttons = page.Card_Buttons;
    const QImage play = buttons->start_btn->icon().pixmap(16, 16).toImage();
    buttons->on_update_start_button(QStringLiteral("停止"), QStringLiteral("POWER_BUTTON"));
    EXPECT_EQ(buttons->start_btn->text(), QStringLiteral("停止"));
    EXPECT_NE(buttons->start_btn->icon().pixmap(16, 16).toImage(), play);
    buttons->on_update_start_button(QStringLiteral("启动"), QStringLiteral("SOMETHING_ELSE"));
    EXPECT_EQ(buttons->start_btn->text(), QStringLiteral("启动"));
    EXPECT_EQ(buttons->start_btn->icon().pixmap(16, 16).toImage(), play)
        << "unknown names give the play icon";
}

TEST_F(ConnectionPage, EachTestToolsClickOpensANewWindow) {
    Interface_Main& page = open_page();
    Card_Buttons* buttons = page.Card_Buttons;
    buttons->test_btn->click();
    QPointer<QWidget> first = buttons->TestToolsWindow;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Lanvoy 测试工具"));
    buttons->test_btn->click();
    ASSERT_TRUE(buttons->TestToolsWindow);
    EXPECT_NE(buttons->TestToolsWindow.data(), first.data());
    EXPECT_TRUE(first->isVisible());
    buttons->TestToolsWindow->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return buttons->TestToolsWindow.isNull(); }, 3000))
        << "destroyed on close";
}

} // namespace

namespace {

// The start button without a main window and without the clock: the worker's refusals and the
// parameter-file writes, with the fake edge answering the adapter probe.
class StartButton : public ConnectionPage {
protected:
    void SetUp() override {
        if (!tun_device_usable())
            GTEST_SKIP() << "starting edge needs /dev/net/tun, which this machine does not offer";
    }

    void press_start(Interface_Main& page) {
        page.Card_Buttons->start_btn->setEnabled(true);
        page.Card_Buttons->start_btn->click();
    }
};

TEST_F(StartButton, RefusalsShowOneMessageAndLeaveTheFileAlone) {
    const struct {
        const char* what;
        std::vector<std::string> conf;
        QString server;
        bool auto_assign;
        QString ip;
        QString group;
        QString message;
    } cases[] = {
        {"no usable adapter before anything else",
         {"--fake-help-exit 1"},
         "",
         false,
         "",
         "",
         unusable_adapter_refusal()},
        {"no server", {}, "", true, "", "Group01", "请填写或选择服务器"},
        {"only spaces, which edge would reject at once",
         {},
         "   ",
         true,
         "",
         "Group01",
         "服务器格式应为 地址:端口"},
        {"no address", {}, "s:1", false, "", "Group01", "请填写虚拟IP地址"},
        {"public address",
         {},
         "s:1",
         false,
         "8.8.8.8",
         "Group01",
         "虚拟局域网IP网段不正确\n10.0.0.0/8\n172.16.0.0/12\n192.168.0.0/16"},
        {"group too short", {}, "s:1", true, "", "abcde", "小组名称长度6~16位\n仅支持大小写字母和数字"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> conf = {"-l old:1", "-c OldGroup", "-a 10.0.0.9"};
        conf.insert(conf.end(), c.conf.begin(), c.conf.end());
        runtime_.write_conf(conf);
        Interface_Main& page = open_page();
        page.Card_Server->Server_Edit->setEditText(c.server);
        page.Card_LanIP->make_dhcp_btn->setChecked(c.auto_assign);
        page.Card_LanIP->vlanip_edit->setText(c.ip);
        page.Card_GroupName->groupname_edit->setText(c.group);
        const std::string before = read_file(runtime_.conf_path());

        QSignalSpy info(page.Card_Buttons, &Card_Buttons::show_info_signal);
        press_start(page);
        EXPECT_FALSE(page.Card_Buttons->start_btn->isEnabled()) << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.Card_Buttons->start_btn->isEnabled(); })) << c.what;
        ASSERT_EQ(info.count(), 1) << c.what;
        EXPECT_EQ(info.first().at(0).toString(), c.message) << c.what;
        EXPECT_FALSE(info.first().at(1).toBool()) << c.what;
        EXPECT_EQ(read_file(runtime_.conf_path()), before) << c.what;
        EXPECT_EQ(page.Card_Buttons->start_btn->text(), QStringLiteral("启动")) << c.what;
    }
}

TEST_F(StartButton, AcceptedInputsAreWrittenAsTyped) {
    const struct {
        bool auto_assign;
        QString ip;
        std::optional<std::string> stored_ip;
    } cases[] = {{true, QStringLiteral("等待自动分配"), std::nullopt},
                 {false, "192.168.66.6", "192.168.66.6"}};
    for (const auto& c : cases) {
        // An edge that starts and ends normally: a run that never started would be reported.
        runtime_.write_conf({"-l old:1", "-a 10.0.0.9", "-c OldGroup", "--fake-line starting n2n edge"});
        Interface_Main& page = open_page();
        page.Card_Server->Server_Edit->setEditText(QStringLiteral("n2n.example.org:7777"));
        page.Card_LanIP->make_dhcp_btn->setChecked(c.auto_assign);
        page.Card_LanIP->vlanip_edit->setText(c.ip);
        page.Card_GroupName->groupname_edit->setText(QStringLiteral("NewGroup16charsX"));
        QSignalSpy info(page.Card_Buttons, &Card_Buttons::show_info_signal);
        press_start(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page.Card_Buttons->start_btn->isEnabled(); }));
        EXPECT_EQ(info.count(), 0);
        const std::string text = read_file(runtime_.conf_path());
        EXPECT_NE(text.find("-l n2n.example.org:7777\r\n"), std::string::npos) << text;
        const EdgeConf conf = readConf();
        EXPECT_EQ(conf.get("-c"), "NewGroup16charsX");
        EXPECT_EQ(conf.get("-a"), c.stored_ip);
    }
}

} // namespace
