#include "widgets/Theme.h"

namespace {
QColor currentTheme = Theme::kThemeColor;
}

namespace Theme {

void setThemeColor(const QColor& color) {
    currentTheme = color;
}

QColor themeColor() {
    return currentTheme;
}

} // namespace Theme
