// Host operations that are the same on every system, built on the per-system primitives.
#include "host/host.h"
#include "host/host_common.h"

#include "config/utf8.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace host {

std::string get_arch() {
    return sizeof(void*) == 8 ? "x64" : "x32";
}

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

} // namespace

std::string command_output_text(std::string_view bytes) {
    const std::string text = utf8::drop_invalid(bytes);
    std::string lf;
    lf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        lf += text[i] == '\r' ? '\n' : text[i];
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return std::string(utf8::trim(lf));
}

bool process_running(std::string_view image_name, NameMatch match) {
    const std::string wanted = match == NameMatch::IgnoreCase ? lower(image_name) : std::string(image_name);
    for (const ProcessInfo& process : list_processes()) {
        const std::string name = match == NameMatch::IgnoreCase ? lower(process.image_name) : process.image_name;
        if (name == wanted)
            return true;
    }
    return false;
}

bool check_winipbroadcast_running() {
    bool running = false;
    try {
        running = process_running(executable_name("WinIPBroadcast.exe"), NameMatch::Exact);
    } catch (const std::exception&) {
        running = false;
    }
    std::cout << (running ? "发现WinIPBroadcast 进程" : "WinIPBroadcast 进程未在运行") << std::endl;
    return running;
}

void run_winipbroadcast(const std::string& exe_path) {
    if (check_winipbroadcast_running())
        return;
    if (!start_hidden(exe_path, {"run"}))
        std::cout << "操作WinIPBroadcast失败" << std::endl;
}

} // namespace host
