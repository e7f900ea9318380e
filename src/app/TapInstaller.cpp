#include "app/TapInstaller.h"

#include "util/DiagnosticLine.h"
#include "util/WorkerThreads.h"

#include "config/paths.h"

#include <QDir>

namespace {

// The driver tools read their path arguments with the system's own separators.
std::string kit_file(const std::string& relative) {
    return QDir::toNativeSeparators(QString::fromStdString(resource_path("toolkit/tap-windows/" + relative)))
        .toStdString();
}

} // namespace

TapInstaller::TapInstaller(StartupHost host, QObject* parent) : QThread(parent), host_(std::move(host)) {}

bool TapInstaller::kit_present() {
    return QDir(QString::fromStdString(resource_path("toolkit/tap-windows"))).exists();
}

std::string TapInstaller::manual_installer_path() {
    return kit_file("9.21.2.exe");
}

void TapInstaller::run() {
    const worker_threads::Running running;
    try {
        emit update_signal(QStringLiteral("正在安装虚拟网卡"));
        // Trusting the publisher first keeps Windows from asking about the driver; whether the
        // store accepted it shows only in the result of the installation itself.
        host_.run_command({"certutil", "-addstore", "TrustedPublisher", kit_file("openvpn.cer")});
        const std::string arch = host_.get_arch();
        const std::optional<std::string> output = host_.run_command(
            {kit_file(arch + "/tapinstall.exe"), "install", kit_file(arch + "/OemVista.inf"), "tap0901"});
        emit finished_signal(output && output->find("installed successfully") != std::string::npos);
    } catch (...) {
        write_diagnostic_line(current_exception_text());
        emit finished_signal(false);
    }
}
