#pragma once

#include "widgets/Icons.h"

#include <QLineEdit>
#include <QToolButton>

class QHBoxLayout;

// Small flat button living inside a line edit.
class LineEditButton : public QToolButton {
    Q_OBJECT
public:
    LineEditButton(FluentIcon icon, QWidget* parent);
};

// Rounded line edit with a theme-coloured bottom line on focus and room for embedded buttons.
class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);

    // Adds a button at the left or right end (Qt::AlignLeft or Qt::AlignRight) of the field. Callers
    // reserve room for it with setTextMargins.
    LineEditButton* addButton(FluentIcon icon, Qt::Alignment alignment = Qt::AlignRight);
    QHBoxLayout* buttonLayout() const { return buttonLayout_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* buttonLayout_;
    int leftButtons_ = 0;
};
