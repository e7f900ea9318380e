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

// Opening a secondary window from a page gives the main window's log view the plain
// "font-size:10pt;" style, dropping its rounded white frame. from is any widget of the main window.
void restyle_log_view_for_secondary_window(QWidget* from);
