#include "widgets/HyperlinkButton.h"

#include "widgets/Theme.h"

#include <QDesktopServices>

HyperlinkButton::HyperlinkButton(const QString& url, const QString& text, QWidget* parent)
    : QPushButton(text, parent), url_(url) {
    const QColor link = Theme::themeColor().darker(118);
    setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; border-radius: 5px;"
                       " padding: 5px 8px; }"
                       "QPushButton:hover { background: rgba(0,0,0,0.05); }"
                       "QPushButton:pressed { color: %2; background: rgba(0,0,0,0.08); }"
                       "QPushButton:disabled { color: #A2A2A2; }")
            .arg(link.name(), link.darker(120).name()));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(14, 14));
    connect(this, &QPushButton::clicked, this, [this] {
        if (!url_.isEmpty()) {
            QDesktopServices::openUrl(url_);
        }
    });
}

HyperlinkButton::HyperlinkButton(FluentIcon icon, const QString& url, const QString& text, QWidget* parent)
    : HyperlinkButton(url, text, parent) {
    setIcon(fluent_icon(icon, Theme::themeColor().darker(118)));
}

void HyperlinkButton::setUrl(const QUrl& url) {
    url_ = url;
}
