#pragma once

#include <QComboBox>

// Combo box whose text the user may also type; the list pops up below the field.
class EditableComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit EditableComboBox(QWidget* parent = nullptr);
};
