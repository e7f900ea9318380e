#include "widgets/Theme.h"

#include <QApplication>
#include <QPalette>

namespace {
QColor currentTheme = Theme::kThemeColor;
}

namespace Theme {

void setThemeColor(const QColor& color) {
    currentTheme = color;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Highlight, color);
        palette.setColor(QPalette::Link, color.darker(125));
        QApplication::setPalette(palette);
    }
}

QColor themeColor() {
    return currentTheme;
}

QStringList fontFamilies() {
    return {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("PingFang SC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Segoe UI")};
}

QFont font(qreal pointSize, QFont::Weight weight) {
    QFont result;
    result.setFamilies(fontFamilies());
    result.setPointSizeF(pointSize);
    result.setWeight(weight);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

void applyToApplication(QApplication& app) {
    app.setFont(font(10));
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, kWindowBackground);
    palette.setColor(QPalette::WindowText, kText);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, kText);
    palette.setColor(QPalette::Button, kCardBackground);
    palette.setColor(QPalette::ButtonText, kText);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, kText);
    app.setPalette(palette);
    app.setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: #C2C2C2; border-radius: 2px; min-height: 24px; }"
        "QScrollBar::handle:vertical:hover { background: #9A9A9A; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }"
        "QScrollBar::handle:horizontal { background: #C2C2C2; border-radius: 2px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    setThemeColor(currentTheme);
}

QColor hoverColor(const QColor& base) {
    return base.lighter(108);
}

QColor pressedColor(const QColor& base) {
    return base.darker(112);
}

} // namespace Theme
