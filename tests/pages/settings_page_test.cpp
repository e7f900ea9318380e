// The settings page: switches start from the stored state without writing and store each change
// (the autostart switch against the system's own store); the extra-parameter editor's load and merge.
#include "host/host.h"

#include "config/edge_conf.h"
#include "config/settings.h"

#include "widgets/Buttons.h"
#include "widgets/InfoBar.h"
#include "widgets/SwitchButton.h"

#include "pages/FocusTextEdit.h"
#include "pages/Interface_Setting.h"
#include "pages/SettingCard.h"

#include "SettingsPageFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

namespace {

TEST_F(SettingsPageTest, SwitchesStartFromTheStoredStateAndBuildingWritesNothing) {
    struct Case {
        const char* name;
        std::optional<std::string> settings; // config.json as stored, none for no file
        bool autostart;
        bool watchDog, preventSleep;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing stored", std::nullopt, false, false, false},
        {"watchdog on, autostart on", R"({"WatchDog": true, "PreventSleep": false})", true, true, false},
        {"keep-awake on", "{\r\n  \"PreventSleep\": true\r\n}", false, false, true},
    };
    // clang-format on
    write_bytes(conf(), crlf_file({"-I 0a1b2c3d4e5f", "-c group", "-E", "-r"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settings_file());
        if (c.settings)
            write_bytes(settings_file(), *c.settings);
        ASSERT_EQ(host::set_autostart(c.autostart), true);
        const std::string entryBefore = read_bytes(autostart_entry());
        const std::string confBefore = read_bytes(conf());

        SettingCard* card = build();

        EXPECT_EQ(card->AutoRun_CheckBox->isChecked(), c.autostart);
        EXPECT_EQ(card->WatchDog_CheckBox->isChecked(), c.watchDog);
        EXPECT_EQ(card->PreventSleep_CheckBox->isChecked(), c.preventSleep);
        EXPECT_EQ(std::filesystem::exists(settings_file()), c.settings.has_value());
        if (c.settings) {
            EXPECT_EQ(read_bytes(settings_file()), *c.settings);
        }
        EXPECT_EQ(read_bytes(conf()), confBefore);
        EXPECT_EQ(read_bytes(autostart_entry()), entryBefore);
        EXPECT_TRUE(bar_texts(window.get()).isEmpty());
    }
}

TEST_F(SettingsPageTest, EachSwitchStoresItsStateAtOnce) {
    SettingCard* card = build();
    struct Case {
        const char* name;
        SwitchButton* button;
        std::function<bool()> stored;
    };
    // clang-format off
    const Case cases[] = {
        {"autostart", card->AutoRun_CheckBox, [] { return host::is_autostart_enabled(); }},
        {"watchdog", card->WatchDog_CheckBox, [] { return readSetting("WatchDog", nullptr) == true; }},
        {"keep-awake", card->PreventSleep_CheckBox, [] { return readSetting("PreventSleep", nullptr) == true; }},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.stored());
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(c.button->isChecked());
        EXPECT_TRUE(c.stored());
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_FALSE(c.button->isChecked());
        EXPECT_FALSE(c.stored());
    }
    EXPECT_EQ(readSetting("WatchDog", nullptr), false);
    EXPECT_EQ(readSetting("PreventSleep", nullptr), false);
    EXPECT_TRUE(bar_texts(window.get()).isEmpty());
}

// A switch that stayed on after its save failed would promise a watchdog (or a wake lock) the next
// start does not have.
TEST_F(SettingsPageTest, ASwitchWhoseSaveFailsSaysSoAndGoesBack) {
    std::filesystem::create_directories(settings_file()); // a folder in its place: every save fails
    SettingCard* card = build();
    testing::internal::CaptureStdout();
    for (SwitchButton* button : {card->WatchDog_CheckBox, card->PreventSleep_CheckBox}) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_FALSE(button->isChecked());
    }
    EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
    const QStringList bars = bar_texts(window.get());
    ASSERT_EQ(bars.size(), 2);
    for (const QString& bar : bars)
        EXPECT_TRUE(bar.startsWith(QStringLiteral("保存失败：")) && bar.contains("config.json"))
            << bar.toStdString();
}

// The option that keeps edge in the foreground is managed where the system has one: deleting it
// would let edge turn into a daemon the application loses track of.
TEST_F(SettingsPageTest, EditorShowsEveryOptionButTheManagedOnes) {
    write_bytes(conf(), crlf_file({"# kept by hand", "-I 0a1b2c3d4e5f", "-c group", "-f", "-a 10.0.0.5",
                                   "-x 1", "-E", "-r", "-l n2n.example.com:10086", "-d  tap  lan", "-A3"}));
    SettingCard* card = build();
    const bool foreground_managed = host::edge_foreground_option() == "-f";
    EXPECT_EQ(card->MoreParam->toPlainText(),
              foreground_managed ? "-E\n-r\n-d tap  lan\n-A3" : "-f\n-E\n-r\n-d tap  lan\n-A3");
    EXPECT_EQ(card->config_text, card->MoreParam->toPlainText());
    std::set<std::string> shown{"-f", "-E", "-r", "-d", "-A3"};
    if (foreground_managed)
        shown.erase("-f");
    EXPECT_EQ(card->user_keys, shown);

    // Emptying the editor removes what it showed; the managed lines stay.
    card->MoreParam->setPlainText("");
    leave_editor(card);
    const Lines left = file_lines(conf());
    EXPECT_EQ(std::count(left.begin(), left.end(), "-f"), foreground_managed ? 1 : 0);
    EXPECT_EQ(std::count(left.begin(), left.end(), "-x 1"), 1);
}

TEST_F(SettingsPageTest, HintNamesTheOptionsTheSeedingWrites) {
    SettingCard* card = build();
    const QString seeded = host::edge_foreground_option().empty()
                               ? QStringLiteral("-x")
                               : QString::fromStdString(host::edge_foreground_option());
    bool found = false;
    for (const QLabel* label : card->findChildren<QLabel*>()) {
        if (label->text().startsWith(QStringLiteral("一行一个"))) {
            found = true;
            EXPECT_EQ(label->text(),
                      QStringLiteral("一行一个，无效参数可能导致无法启动\n已预设联机相关-I、-E、%1、-r参数")
                          .arg(seeded));
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(SettingsPageTest, LeavingTheEditorMergesItsTextIntoTheParameterFile) {
    const Lines seeded = {"-I 0a1b2c3d4e5f", "-c mygroup", "-x 1", "-E", "-r", "-l n2n.example.com:10086"};
    struct Case {
        const char* name;
        Lines file;
        QString typed;
        std::optional<Lines> after; // none: the file must be left byte for byte
        QString shown;              // the editor afterwards
        bool saved;
        Lines appendedMeanwhile = {}; // lines another writer adds after the editor's load
    };
    // clang-format off
    const Case cases[] = {
        {"worked example", seeded, "-E\n-p 5000",
         Lines{"-I 0a1b2c3d4e5f", "-c mygroup", "-x 1", "-E", "-l n2n.example.com:10086", "-p 5000"}, "-E\n-p 5000",
         true},
        {"unchanged text", seeded, "-E\n-r", std::nullopt, "-E\n-r", false},
        {"only white space at the ends", seeded, "\n  -E\n-r \n\n", std::nullopt, "\n  -E\n-r \n\n", false},
        {"emptied editor", Lines{"# mine", "-I 0a1b2c3d4e5f", "-E", "-c mygroup", "-r"}, "",
         Lines{"# mine", "-I 0a1b2c3d4e5f", "-c mygroup"}, "", true},
        {"comment and blank lines dropped", seeded, "-E\n\n# -p 7000\n-r\n   #note",
         Lines{"-I 0a1b2c3d4e5f", "-c mygroup", "-x 1", "-E", "-r", "-l n2n.example.com:10086"}, "-E\n-r", true},
        {"repeated option, last value wins", seeded, "-E\n-r\n-p 5000\n-p 6000",
         Lines{"-I 0a1b2c3d4e5f", "-c mygroup", "-x 1", "-E", "-r", "-l n2n.example.com:10086", "-p 6000"},
         "-E\n-r\n-p 6000", true},
        {"typed hidden option written, not shown", seeded, "-E\n-r\n-c other",
         Lines{"-I 0a1b2c3d4e5f", "-c other", "-x 1", "-E", "-r", "-l n2n.example.com:10086"}, "-E\n-r", true},
        {"value keeps inner spaces, option keeps its place", seeded, "-r\n-E   keep  this ",
         Lines{"-I 0a1b2c3d4e5f", "-c mygroup", "-x 1", "-E keep  this", "-r", "-l n2n.example.com:10086"},
         "-E keep  this\n-r", true},
        {"full-width space typed by an input method separates", seeded, "-E\n-r\n-p\u3000" "5000\n\u3000-A3\u3000",
         Lines{"-I 0a1b2c3d4e5f", "-c mygroup", "-x 1", "-E", "-r", "-l n2n.example.com:10086", "-p 5000", "-A3"},
         "-E\n-r\n-p 5000\n-A3", true},
        {"option added elsewhere after the load stays", seeded, "-E",
         Lines{"-I 0a1b2c3d4e5f", "-c mygroup", "-x 1", "-E", "-l n2n.example.com:10086", "-z 9"}, "-E\n-z 9", true,
         Lines{"-z 9"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(conf(), crlf_file(c.file));
        SettingCard* card = build();
        for (const std::string& line : c.appendedMeanwhile)
            setConf(line.substr(0, line.find(' ')), line.substr(line.find(' ') + 1));
        const std::string before = read_bytes(conf());

        card->MoreParam->setPlainText(c.typed);
        leave_editor(card);

        if (c.after)
            EXPECT_EQ(file_lines(conf()), *c.after);
        else
            EXPECT_EQ(read_bytes(conf()), before);
        EXPECT_EQ(card->MoreParam->toPlainText(), c.shown);
        EXPECT_EQ(bar_texts(window.get()), c.saved ? QStringList{"已保存"} : QStringList{});
    }
}

// A save changes the file whole or not at all, and says why it did not.
TEST_F(SettingsPageTest, AFailedSaveKeepsTheFileAndTheTextAndTellsWhy) {
    struct Case {
        const char* name;
        std::string file;
        QString typed;
        const char* reason; // part of the failure message
    };
    const Case cases[] = {
        // A line that is not UTF-8 makes every write refuse the file rather than lose that line.
        {"file not UTF-8", "-E\r\n-r\r\n-d \xff\xfe\r\n", "-E\n-p 5000", "not UTF-8"},
        // Deleting -r and adding -p come before the refused line: none of them may be written.
        {"line past edge's line buffer", "-E\r\n-r\r\n-l a:1\r\n",
         "-E\n-p 5000\n-c " + QString(4096, QLatin1Char('g')) + " -k secret", "4000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(conf(), c.file);
        SettingCard* card = build();
        card->MoreParam->setPlainText(c.typed);
        testing::internal::CaptureStdout();
        leave_editor(card);
        EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
        EXPECT_EQ(read_bytes(conf()), c.file);
        EXPECT_EQ(card->MoreParam->toPlainText(), c.typed);
        const QStringList bars = bar_texts(window.get());
        ASSERT_EQ(bars.size(), 1);
        EXPECT_TRUE(bars.front().startsWith(QStringLiteral("保存失败："))) << bars.front().toStdString();
        EXPECT_TRUE(bars.front().contains(QLatin1String(c.reason))) << bars.front().toStdString();
    }
}

} // namespace
