#include "edge/InputRules.h"

#include "util/ip_address.h"
#include "util/utf8.h"

#include "edge/AdapterAdvice.h"
#include "edge/EdgeRunner.h"

bool is_alnum_english(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

// Anything but ASCII letters and digits is refused anyway, so counting bytes counts characters.
bool is_group_name(std::string_view text) {
    return text.size() >= 6 && text.size() <= 16 && is_alnum_english(text);
}

bool is_server_entry(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    if (utf8::find_space(host) != std::string_view::npos || port.empty() || port.size() > 5)
        return false;
    unsigned number = 0;
    for (const char c : port) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number >= 1 && number <= 65535;
}

std::optional<std::string> start_refusal(AdapterProbe adapter, const StartInputs& inputs) {
    if (adapter == AdapterProbe::HeldByEdge)
        return "虚拟网卡正被运行中的 edge 占用，请等它结束后再启动";
    if (adapter == AdapterProbe::Missing)
        return "请检查虚拟网卡是否被占用";
    if (adapter == AdapterProbe::NotInstalled)
        return adapter_not_installed_text();
    if (inputs.server.empty())
        return "请填写或选择服务器";
    // edge gives up at once on a malformed supernode, and the clock clears its reason from the log.
    if (!is_server_entry(inputs.server))
        return "服务器格式应为 地址:端口";
    if (!inputs.auto_assign && inputs.ip.empty())
        return "请填写虚拟IP地址";
    if (!inputs.auto_assign && !is_private_ip(inputs.ip))
        return "虚拟局域网IP网段不正确\n10.0.0.0/8\n172.16.0.0/12\n192.168.0.0/16";
    if (inputs.group.empty())
        return "请填写小组名称";
    if (!is_group_name(inputs.group))
        return "小组名称长度6~16位\n仅支持大小写字母和数字";
    return std::nullopt;
}
