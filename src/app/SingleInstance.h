// One running copy per user. The first start listens on a local socket of the user's own; a later
// start hands its command-line arguments to that copy and ends, so that a second click on the
// launcher, or the autostart entry while the user already started the program, opens no second
// window and no second clock. Only the same user is handed anything, on either side: another
// user's listener never receives a start, and another user's start never reaches this copy.
#pragma once

#include "host/host.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>

#include <optional>
#include <string>

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // This user's socket (host::instance_names). Without a private place for it the copy runs on
    // alone and says why when it would listen.
    explicit SingleInstance(QObject* parent = nullptr);
    explicit SingleInstance(host::InstanceNames names, QObject* parent = nullptr);

    // True when a running copy of this user took the arguments (this process should then end).
    // Otherwise this object listens from now on, where it can, and reports later starts through
    // activated; a listen that fails is written as a diagnostic line and the copy runs on. Blocks up
    // to timeout_ms for a copy that is running but does not answer.
    bool hand_over_or_listen(const QStringList& arguments, int timeout_ms = 3000);

    bool listening() const { return server_.isListening(); }

    // This user's names for the application's socket; throws as host::instance_names does.
    static host::InstanceNames user_names();

signals:
    // A later start's arguments (after the program name), delivered on the GUI thread, with the
    // desktop's token for raising a window on that start's behalf ("" when it had none).
    void activated(const QStringList& arguments, const QString& activation_token);

private:
    SingleInstance(std::optional<host::InstanceNames> names, QObject* parent);
    bool hand_over(const QStringList& arguments, int timeout_ms);
    void listen(bool may_clear);
    void accept();

    std::optional<host::InstanceNames> names_;
    std::string unavailable_;
    QLocalServer server_;
};
