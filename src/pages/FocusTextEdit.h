#pragma once

#include "widgets/TextEdits.h"

// Plain-text editor that reports when it loses the keyboard focus.
class FocusTextEdit : public TextEdit {
    Q_OBJECT
public:
    explicit FocusTextEdit(QWidget* parent = nullptr);

signals:
    void focusOutSignal(const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
