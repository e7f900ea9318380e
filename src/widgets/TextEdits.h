#pragma once

#include <QPlainTextEdit>
#include <QTextEdit>

// Rounded, lightly bordered text editors.
class TextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit TextEdit(QWidget* parent = nullptr);
};

class PlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainTextEdit(QWidget* parent = nullptr);
};
