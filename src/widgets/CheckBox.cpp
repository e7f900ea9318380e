#include "widgets/CheckBox.h"

#include "widgets/IconArt.h"
#include "widgets/Icons.h"
#include "widgets/Theme.h"

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    ensure_icon_resources();
    setCursor(Qt::PointingHandCursor);
    const QColor theme = Theme::themeColor();
    setStyleSheet(QStringLiteral(
                      "QCheckBox { spacing: 8px; color: #1B1B1B; }"
                      "QCheckBox:disabled { color: #A2A2A2; }"
                      "QCheckBox::indicator { width: 16px; height: 16px; border-radius: 4px;"
                      " border: 1px solid #8A8A8A; background: #FAFAFA; }"
                      "QCheckBox::indicator:hover { background: #F0F0F0; }"
                      "QCheckBox::indicator:checked { border: 1px solid %1; background: %1;"
                      " image: url(%3); }"
                      "QCheckBox::indicator:checked:hover { background: %2; border-color: %2; }"
                      "QCheckBox::indicator:disabled { border-color: #C8C8C8; background: #F0F0F0; }"
                      "QCheckBox::indicator:checked:disabled { background: #C8C8C8; border-color: #C8C8C8; }")
                      .arg(theme.name(), Theme::hoverColor(theme).name(),
                           icon_part_path(QStringLiteral("check-white"))));
}
