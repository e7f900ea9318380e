// Installs the TAP-Windows adapter from the driver kit in "toolkit/tap-windows".
#pragma once

#include "app/StartupHost.h"

#include <QThread>

class TapInstaller : public QThread {
    Q_OBJECT
public:
    explicit TapInstaller(StartupHost host, QObject* parent = nullptr);

    // Whether the driver kit lies beside the application; only its publisher may sign the driver, so
    // a package may come without it.
    static bool kit_present();
    // The kit's interactive installer, for installation by hand when the commands fail.
    static std::string manual_installer_path();

signals:
    // Emitted on the installation thread; connect them queued to the GUI thread.
    void update_signal(const QString& title);
    void finished_signal(bool installed);

protected:
    void run() override;

private:
    StartupHost host_;
};
