// Small widgets of the main pages.
#pragma once

#include "widgets/LineEdit.h"

class QWidget;

// A line edit with a copy button at its right end that puts the field's text on the clipboard.
class CopyLineEdit : public LineEdit {
    Q_OBJECT
public:
    explicit CopyLineEdit(QWidget* parent = nullptr);

    LineEditButton* copyButton;

signals:
    void copySignal(const QString& text);

public slots:
    // An empty field leaves the clipboard as it was.
    void copy_text();
};
