// Host operations that are the same on every system, built on the per-system primitives.
#include "host/host.h"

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
