#include "widgets/TextEdits.h"

#include "widgets/Theme.h"

namespace {

QString editor_style(const char* type) {
    return QStringLiteral(
               "%1 { background: white; border: 1px solid #E0E0E0; border-bottom: 1px solid #9A9A9A;"
               " border-radius: 5px; padding: 4px 6px; color: #1B1B1B; selection-background-color: %2; }"
               "%1:hover { background: #FCFCFC; }"
               "%1:focus { border-bottom: 2px solid %2; }"
               "%1:disabled { color: #A2A2A2; background: #F5F5F5; }")
        .arg(QLatin1String(type), Theme::themeColor().name());
}

} // namespace

TextEdit::TextEdit(QWidget* parent) : QTextEdit(parent) {
    setStyleSheet(editor_style("QTextEdit"));
}

PlainTextEdit::PlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setStyleSheet(editor_style("QPlainTextEdit"));
}
