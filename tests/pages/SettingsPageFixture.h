// The settings page in a window of its own, on a runtime folder and autostart folder of the test,
// and the helpers its suites share.
#pragma once

#include "widgets/InfoBar.h"

#include "pages/FocusTextEdit.h"
#include "pages/Interface_Setting.h"
#include "pages/SettingCard.h"

#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"
#include "support/TempRuntime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

inline std::string crlf_file(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return bytes;
}

inline Lines file_lines(const std::string& path) {
    Lines lines;
    std::string bytes = read_bytes(path);
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", start);
        lines.push_back(bytes.substr(start, end - start));
        start = end == std::string::npos ? bytes.size() : end + 2;
    }
    return lines;
}

inline QStringList bar_texts(const QWidget* window) {
    QStringList texts;
    for (const InfoBar* bar : InfoBar::barsOn(window))
        texts.append(bar->content());
    return texts;
}

class SettingsPageTest : public testing::Test {
protected:
    SettingsPageTest() : xdg("XDG_CONFIG_HOME", runtime.file("xdg")) {}

    std::string conf() const { return runtime.file("toolkit/edge.conf"); }
    std::string settings_file() const { return runtime.file("toolkit/config.json"); }
    std::string autostart_entry() const { return runtime.file("xdg/autostart/lanvoy.desktop"); }

    SettingCard* build() {
        window = std::make_unique<QWidget>();
        window->resize(650, 500);
        page = new Interface_Setting(window.get());
        return page->settingCard;
    }

    // The editor loses the focus the way a click elsewhere makes it.
    static void leave_editor(SettingCard* card) {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(card->MoreParam, &out);
    }

    TempRuntime runtime;
    ScopedEnv xdg;
    std::unique_ptr<QWidget> window;
    Interface_Setting* page = nullptr;
};
