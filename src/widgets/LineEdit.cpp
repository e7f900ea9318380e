#include "widgets/LineEdit.h"

#include "widgets/Accessibility.h"
#include "widgets/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

LineEditButton::LineEditButton(FluentIcon icon, QWidget* parent) : QToolButton(parent) {
    setIcon(fluent_icon(icon, Theme::kSecondaryText));
    setIconSize(QSize(14, 14));
    setFixedSize(29, 25);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    name_by_tool_tip(this);
    setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; background: transparent; }"
                                 "QToolButton:hover { background: rgba(0,0,0,0.06); }"
                                 "QToolButton:pressed { background: rgba(0,0,0,0.10); }"));
}

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {
    setMinimumHeight(33);
    setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border: 1px solid #E0E0E0; border-bottom: 1px solid "
                       "#9A9A9A; border-radius: 5px; padding: 0 10px; color: #1B1B1B;"
                       " selection-background-color: %1; }"
                       "QLineEdit:hover { background: #FCFCFC; }"
                       "QLineEdit:disabled { color: #A2A2A2; background: #F5F5F5; }")
            .arg(Theme::themeColor().name()));
    buttonLayout_ = new QHBoxLayout(this);
    buttonLayout_->setContentsMargins(4, 4, 4, 4);
    buttonLayout_->setSpacing(2);
    buttonLayout_->addStretch(1);
}

LineEditButton* LineEdit::addButton(FluentIcon icon, Qt::Alignment alignment) {
    auto* button = new LineEditButton(icon, this);
    if (alignment & Qt::AlignLeft) {
        buttonLayout_->insertWidget(leftButtons_++, button, 0, Qt::AlignLeft);
    } else {
        buttonLayout_->addWidget(button, 0, Qt::AlignRight);
    }
    return button;
}

void LineEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!hasFocus() || !isEnabled()) {
        return;
    }
    // The focus line sits inside the rounded corners, like the accent line of a Fluent text field.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 5, 5);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, height() - 2, width(), 2), Theme::themeColor());
}
