// One running copy per user. The first start listens on a local socket named for the user; a later
// start hands its command-line arguments to that copy and ends, so that a second click on the
// launcher, or the autostart entry while the user already started the program, opens no second
// window and no second clock.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the socket's name; the default is the same for every start of one user and differs
    // between users.
    explicit SingleInstance(QString name = user_socket_name(), QObject* parent = nullptr);

    // True when a running copy took the arguments (this process should then end). Otherwise this
    // object listens from now on and reports later starts through activated. Blocks up to
    // timeout_ms for a copy that is running but does not answer.
    bool hand_over_or_listen(const QStringList& arguments, int timeout_ms = 3000);

    static QString user_socket_name();

signals:
    // A later start's arguments (after the program name), delivered on the GUI thread.
    void activated(const QStringList& arguments);

private:
    bool hand_over(const QStringList& arguments, int timeout_ms);
    void accept();

    QString name_;
    QLocalServer server_;
};
