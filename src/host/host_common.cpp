// Host operations that are the same on every system, built on the per-system primitives.
#include "host/host_common.h"

#include "util/DiagnosticLine.h"
#include "util/utf8.h"

#include "host/host.h"

#include <regex>

namespace host {

std::string get_arch() {
    return sizeof(void*) == 8 ? "x64" : "x32";
}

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

bool contains_adapter_guid(const std::string& text) {
    static const std::regex guid(
        R"(\b[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\b)");
    return std::regex_search(text, guid);
}

std::string name_as_matched(std::string_view name, NameMatch match) {
    return match == NameMatch::IgnoreCase ? utf8::ascii_lower(name) : std::string(name);
}

bool process_running(std::string_view image_name, NameMatch match) {
    return find_process(image_name, match).has_value();
}

bool check_winipbroadcast_running() {
    bool running = false;
    try {
        running = process_running(executable_name("WinIPBroadcast.exe"), NameMatch::Exact);
    } catch (const std::exception&) {
        running = false;
    }
    write_diagnostic_line(running ? "发现WinIPBroadcast 进程" : "WinIPBroadcast 进程未在运行");
    return running;
}

void run_winipbroadcast(const std::string& exe_path) {
    if (check_winipbroadcast_running())
        return;
    if (!start_hidden(exe_path, {"run"}))
        write_diagnostic_line("操作WinIPBroadcast失败");
}

} // namespace host
