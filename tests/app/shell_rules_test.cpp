#include "app/ShellRules.h"

#include <gtest/gtest.h>

TEST(ShellRules, StartModeFromArguments) {
    const struct {
        QStringList arguments;
        StartMode expected;
    } cases[] = {
        {{}, StartMode::Normal},        {{"auto"}, StartMode::Auto},   {{"auto", "extra"}, StartMode::Auto},
        {{"AUTO"}, StartMode::Normal},  {{"Auto"}, StartMode::Normal}, {{"other", "auto"}, StartMode::Normal},
        {{" auto"}, StartMode::Normal}, {{""}, StartMode::Normal},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(start_mode(c.arguments), c.expected) << c.arguments.join('|').toStdString();
    }
}

TEST(ShellRules, StartVisibilityKeepsTheWindowReachable) {
    EXPECT_EQ(start_visibility(StartMode::Normal, true), StartVisibility::Shown);
    EXPECT_EQ(start_visibility(StartMode::Normal, false), StartVisibility::Shown);
    EXPECT_EQ(start_visibility(StartMode::Auto, true), StartVisibility::Hidden);
    EXPECT_EQ(start_visibility(StartMode::Auto, false), StartVisibility::Minimized);
}

TEST(ShellRules, TrayMenuPosition) {
    const struct {
        const char* name;
        QPoint cursor;
        std::optional<int> bottom;
        int height;
        QPoint expected;
    } cases[] = {
        {"documented example", {300, 700}, 719, 80, {300, 629}},
        {"near the top opens at the cursor", {300, 20}, 719, 80, {300, 20}},
        {"exactly touching the bottom is not moved", {10, 639}, 719, 80, {10, 639}},
        {"one pixel past the bottom is moved", {10, 640}, 719, 80, {10, 629}},
        {"no screen: cursor as it is", {1500, 1000}, std::nullopt, 80, {1500, 1000}},
        {"horizontal position never changes", {-40, 715}, 719, 80, {-40, 629}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tray_menu_position(c.cursor, c.bottom, c.height), c.expected) << c.name;
    }
}

TEST(ShellRules, WindowWidthPerPage) {
    const struct {
        const char* key;
        int expected;
    } cases[] = {
        {"Main_Interface", 500},
        {"Peers_Interface", 650},
        {"Log_Interface", 650},
        {"Setting_Interface", 650},
        {"", 500},
        {"log_interface", 500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_width_for(c.key, 500), c.expected) << c.key;
    }
}

TEST(ShellRules, TrayTooltipNamesTheMemberCountWhileConnected) {
    EXPECT_EQ(tray_tooltip(false, 3), "Lanvoy");
    EXPECT_EQ(tray_tooltip(true, 3), "Lanvoy · 已连接 · 3 名成员");
    EXPECT_EQ(tray_tooltip(true, 0), "Lanvoy · 已连接 · 0 名成员");
    EXPECT_EQ(tray_tooltip(true, -1), "Lanvoy · 已连接");
    EXPECT_EQ(tray_tooltip(true, 3, "服务器没有响应"), "Lanvoy · 服务器没有响应");
    EXPECT_EQ(tray_tooltip(false, -1, "服务器没有响应"), "Lanvoy");
    EXPECT_EQ(tray_tooltip(true, 3, ""), "Lanvoy · 已连接 · 3 名成员");
}

TEST(ShellRules, InviteArgumentIsTheFirstLanvoyLink) {
    const QString link = "lanvoy://join?v=1&server=a.b:1&group=Friends01";
    EXPECT_EQ(invite_argument({link}), link);
    EXPECT_EQ(invite_argument({"auto", "LANVOY://join?v=1", link}), "LANVOY://join?v=1");
    EXPECT_EQ(invite_argument({"auto"}), "");
    EXPECT_EQ(invite_argument({"--lanvoy://join"}), "");
    EXPECT_EQ(invite_argument({}), "");
    EXPECT_EQ(start_mode({link}), StartMode::Normal);
}
