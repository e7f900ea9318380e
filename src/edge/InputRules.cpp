#include "edge/InputRules.h"

#include "util/ip_address.h"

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

std::optional<std::string> start_refusal(bool adapter_available, const StartInputs& inputs) {
    if (!adapter_available)
        return "请检查虚拟网卡是否被占用";
    if (inputs.server.empty())
        return "请填写或选择服务器";
    if (!inputs.auto_assign && inputs.ip.empty())
        return "请填写虚拟IP地址";
    if (!inputs.auto_assign && !is_private_ip(inputs.ip))
        return "虚拟局域网IP网段不正确\n10.0.0.0/8\n172.16.0.0/12\n192.168.0.0/16";
    if (inputs.group.empty())
        return "请填写小组名称";
    // Anything but ASCII letters and digits is refused anyway, so counting bytes counts characters.
    if (inputs.group.size() < 6 || inputs.group.size() > 16 || !is_alnum_english(inputs.group))
        return "小组名称长度6~16位\n仅支持大小写字母和数字";
    return std::nullopt;
}
