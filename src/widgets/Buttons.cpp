#include "widgets/Buttons.h"

#include "widgets/Accessibility.h"
#include "widgets/Theme.h"

namespace {

QString push_button_style() {
    return QStringLiteral(
        "QPushButton { color: #1B1B1B; background: #FBFBFB; border: 1px solid #E0E0E0;"
        " border-bottom-color: #CFCFCF; border-radius: 5px; padding: 5px 14px; }"
        "QPushButton:hover { background: #F5F5F5; }"
        "QPushButton:pressed { background: #EFEFEF; color: #5C5C5C; border-bottom-color: #E0E0E0; }"
        "QPushButton:disabled { background: #F5F5F5; color: #A2A2A2; border-color: #E5E5E5; }");
}

QString primary_button_style() {
    const QColor theme = Theme::themeColor();
    return QStringLiteral(
               "QPushButton { color: white; background: %1; border: 1px solid %2; border-radius: 5px;"
               " padding: 5px 14px; }"
               "QPushButton:hover { background: %3; }"
               "QPushButton:pressed { background: %2; color: rgba(255,255,255,0.8); }"
               "QPushButton:disabled { background: #D0D0D0; border-color: #D0D0D0; color: #F8F8F8; }")
        .arg(theme.name(), Theme::pressedColor(theme).name(), Theme::hoverColor(theme).name());
}

QString transparent_style(const char* type) {
    return QStringLiteral("%1 { color: #1B1B1B; background: transparent; border: none; border-radius: 5px;"
                          " padding: 5px 10px; }"
                          "%1:hover { background: rgba(0,0,0,0.05); }"
                          "%1:pressed { background: rgba(0,0,0,0.08); color: #5C5C5C; }"
                          "%1:disabled { color: #A2A2A2; }")
        .arg(QLatin1String(type));
}

} // namespace

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setStyleSheet(push_button_style());
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(16, 16));
    setMinimumHeight(32);
}

PushButton::PushButton(FluentIcon icon, const QString& text, QWidget* parent) : PushButton(text, parent) {
    setIcon(icon);
}

void PushButton::setIcon(FluentIcon icon) {
    QPushButton::setIcon(fluent_icon(icon, iconColor()));
}

QColor PushButton::iconColor() const {
    return Theme::kText;
}

PrimaryPushButton::PrimaryPushButton(const QString& text, QWidget* parent) : PushButton(text, parent) {
    setStyleSheet(primary_button_style());
}

PrimaryPushButton::PrimaryPushButton(FluentIcon icon, const QString& text, QWidget* parent)
    : PrimaryPushButton(text, parent) {
    setIcon(icon);
}

QColor PrimaryPushButton::iconColor() const {
    return Qt::white;
}

TransparentPushButton::TransparentPushButton(const QString& text, QWidget* parent)
    : PushButton(text, parent) {
    setStyleSheet(transparent_style("QPushButton"));
}

TransparentPushButton::TransparentPushButton(FluentIcon icon, const QString& text, QWidget* parent)
    : TransparentPushButton(text, parent) {
    setIcon(icon);
}

TransparentToolButton::TransparentToolButton(FluentIcon icon, QWidget* parent) : QToolButton(parent) {
    setStyleSheet(transparent_style("QToolButton").replace("padding: 5px 10px;", "padding: 0;"));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(16, 16));
    setFixedSize(32, 32);
    setIcon(icon);
    name_by_tool_tip(this);
}

void TransparentToolButton::setIcon(FluentIcon icon) {
    QToolButton::setIcon(fluent_icon(icon, Theme::kText));
}
