#pragma once

#include "widgets/Icons.h"

#include <QPushButton>
#include <QUrl>

// Text button in the theme colour that opens its address with the desktop's handler when clicked.
// With an empty address a click only emits clicked().
class HyperlinkButton : public QPushButton {
    Q_OBJECT
public:
    HyperlinkButton(const QString& url, const QString& text, QWidget* parent = nullptr);
    HyperlinkButton(FluentIcon icon, const QString& url, const QString& text, QWidget* parent = nullptr);

    void setUrl(const QUrl& url);
    QUrl url() const { return url_; }

private:
    QUrl url_;
};
