#pragma once

#include <QCheckBox>

// Check box with a rounded indicator filled with the theme colour when checked.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(const QString& text = {}, QWidget* parent = nullptr);
};
