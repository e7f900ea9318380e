#include "pages/Func_UI.h"

#include <QClipboard>
#include <QGuiApplication>

CopyLineEdit::CopyLineEdit(QWidget* parent) : LineEdit(parent) {
    copyButton = addButton(FluentIcon::Copy, Qt::AlignRight);
    copyButton->setToolTip(QStringLiteral("复制"));
    // Keeps the text from running under the button.
    setTextMargins(0, 0, 30, 0);
    connect(copyButton, &QToolButton::clicked, this, &CopyLineEdit::copy_text);
}

void CopyLineEdit::copy_text() {
    const QString content = text();
    if (content.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(content, QClipboard::Clipboard);
    emit copySignal(content);
}
