#include "pages/Interface_Log.h"

#include "widgets/TextEdits.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

Interface_Log::Interface_Log(QWidget* parent) : QWidget(parent) {
    last_scroll_time = now_seconds();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(4);

    LogEdit = new TextEdit(this);
    LogEdit->setStyleSheet(QStringLiteral("font-size:10pt;border-radius: 8px;background-color: #fff;"));
    LogEdit->setReadOnly(true);
    LogEdit->setMouseTracking(false);
    LogEdit->setFocusPolicy(Qt::NoFocus);
    LogEdit->viewport()->setCursor(Qt::ArrowCursor);
    LogEdit->document()->setDocumentMargin(6);
    layout->addWidget(LogEdit);

    scrollbar = LogEdit->verticalScrollBar();
    connect(scrollbar, &QScrollBar::valueChanged, this, &Interface_Log::on_scrollbar_moved);
    connect(this, &Interface_Log::append_log_signal, this, &Interface_Log::on_LogBox_changed,
            Qt::QueuedConnection);
    connect(this, &Interface_Log::clear_log_signal, this, &Interface_Log::replace_log, Qt::QueuedConnection);
    connect(this, &Interface_Log::resume_log_signal, this, &Interface_Log::resume_following,
            Qt::QueuedConnection);
}

void Interface_Log::on_scrollbar_moved() {
    last_scroll_time = now_seconds();
    log_paused = scrollbar->value() < scrollbar->maximum();
}

void Interface_Log::on_LogBox_changed(const QString& line) {
    // Lines are edge's plain output: inserted as text so that "<" and "&" in them stay literal.
    QTextCursor end(LogEdit->document());
    end.movePosition(QTextCursor::End);
    if (has_lines_) {
        end.insertBlock();
    }
    end.insertText(line);
    has_lines_ = true;
    if (!log_paused) {
        LogEdit->moveCursor(QTextCursor::End);
        scrollbar->setValue(scrollbar->maximum());
    }
}

void Interface_Log::replace_log(const QString& text) {
    // The clock clears the page every second while no edge runs; an empty page stays as it is.
    if (text.isEmpty() && !has_lines_)
        return;
    LogEdit->setPlainText(text);
    has_lines_ = !text.isEmpty();
    // A view scrolled to the very top keeps its value through a clear, so no value change would
    // report that it now sits at the bottom; the clear counts as a movement of its own.
    on_scrollbar_moved();
}

void Interface_Log::resume_following() {
    log_paused = false;
    scrollbar->setValue(scrollbar->maximum());
}

void Interface_Log::restyle_for_secondary_window() {
    LogEdit->setStyleSheet(QStringLiteral("font-size:10pt;"));
}
