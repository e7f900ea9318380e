#include "app/TapInstaller.h"

#include "config/paths.h"
#include "service/DiagnosticLine.h"

TapInstaller::TapInstaller(StartupHost host, QObject* parent) : QThread(parent), host_(std::move(host)) {}

std::string TapInstaller::manual_installer_path() {
    return resource_path("toolkit/tap-windows/9.21.2.exe");
}

void TapInstaller::run() {
    try {
        emit update_signal(QStringLiteral("正在安装虚拟网卡"));
        // Trusting the publisher first keeps Windows from asking about the driver; whether the
        // store accepted it shows only in the result of the installation itself.
        host_.run_command({"certutil", "-addstore", "TrustedPublisher", resource_path("toolkit/tap-windows/openvpn.cer")});
        const std::string kit = "toolkit/tap-windows/" + host_.get_arch() + "/";
        const std::optional<std::string> output = host_.run_command(
            {resource_path(kit + "tapinstall.exe"), "install", resource_path(kit + "OemVista.inf"), "tap0901"});
        emit finished_signal(output && output->find("installed successfully") != std::string::npos);
    } catch (...) {
        write_diagnostic_line(current_exception_text());
        emit finished_signal(false);
    }
}
