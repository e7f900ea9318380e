#include "widgets/ComboBox.h"

#include "widgets/IconArt.h"
#include "widgets/Icons.h"
#include "widgets/Theme.h"

#include <QListView>

EditableComboBox::EditableComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumHeight(33);
    setView(new QListView(this));
    ensure_icon_resources();
    const QString theme = Theme::themeColor().name();
    setStyleSheet(
        QStringLiteral(
            "QComboBox { background: white; border: 1px solid #E0E0E0; border-bottom: 1px solid #9A9A9A;"
            " border-radius: 5px; padding: 3px 10px; color: #1B1B1B; }"
            "QComboBox:hover { background: #FCFCFC; }"
            "QComboBox:focus { border-bottom: 2px solid %1; }"
            "QComboBox:disabled { color: #A2A2A2; background: #F5F5F5; }"
            "QComboBox::drop-down { border: none; width: 28px; }"
            "QComboBox::down-arrow { image: url(%2); width: 10px; height: "
            "10px; }"
            "QComboBox QAbstractItemView { background: white; border: 1px solid #E0E0E0; border-radius: 6px;"
            " padding: 4px; outline: none; }"
            "QComboBox QAbstractItemView::item { min-height: 30px; padding-left: 8px; border-radius: 5px; }"
            "QComboBox QAbstractItemView::item:hover { background: #F0F0F0; }"
            "QComboBox QAbstractItemView::item:selected { background: #EAF2E8; color: #1B1B1B; }")
            .arg(theme, icon_part_path(QStringLiteral("chevron-down"))));
}
