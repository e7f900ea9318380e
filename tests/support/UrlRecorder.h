// Stands in for the browser: records what the desktop was asked to open (install it with
// QDesktopServices::setUrlHandler(scheme, &recorder, "open")).
#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened.append(url.toString()); }
};
