// The one way from the UTF-8 text of the Qt-free layers to Qt's strings, and the application's
// own name and icon as the windows show them.
#pragma once

#include "util/Config.h"

#include "config/paths.h"

#include <QString>

#include <string_view>

inline QString qstr(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString app_name() {
    return qstr(CONFIG::APP_NAME);
}

inline QString app_icon_file() {
    return qstr(resource_path("Resource/icon/Lanvoy.png"));
}
