#include "pages/FocusTextEdit.h"

FocusTextEdit::FocusTextEdit(QWidget* parent) : TextEdit(parent) {
    setAcceptRichText(false);
}

void FocusTextEdit::focusOutEvent(QFocusEvent* event) {
    emit focusOutSignal(toPlainText());
    TextEdit::focusOutEvent(event);
}
