#include "edge/AdapterAdvice.h"

#include "util/Config.h"

#include "host/host.h"

std::string adapter_missing_text() {
    return "未找到可用的虚拟网卡（TAP），请先安装 TAP-Windows";
}

std::string tun_missing_text() {
    return "未找到 TUN 设备，请加载 tun 内核模块（modprobe tun）";
}

std::string adapter_not_installed_text() {
    return host::adapter_setup() == host::AdapterSetup::KernelModule ? tun_missing_text()
                                                                     : adapter_missing_text();
}

// The driver must be signed by its publisher, so the application cannot carry it: the user fetches
// the publisher's own installer, which needs administrator rights like any driver installation.
std::string adapter_install_advice() {
    return adapter_missing_text() +
           "\n\n组建虚拟局域网需要一块虚拟网卡。请从其发布者 OpenVPN 下载 TAP-Windows 9.21.2，"
           "以管理员身份运行安装程序，完成后重新启动本工具。\n\n点击“手动安装”打开下载地址：\n" +
           std::string(adapter_download_url());
}

std::string_view adapter_download_url() {
    return CONFIG::TAP_WINDOWS_URL;
}
