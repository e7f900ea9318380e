#include "support/FakeRuntime.h"

#include "host/host.h"

#include "config/paths.h"

#include "support/LeftoverProcesses.h"

#include <filesystem>

namespace fs = std::filesystem;

FakeRuntime::FakeRuntime() : previous_base_(app_base_dir()) {
    fs::create_directories(dir_.path() / "toolkit");
    fs::copy(LANVOY_RESOURCE_SOURCE, dir_.path() / "Resource", fs::copy_options::recursive);
    set_app_base_dir(path());
    copy_fake_edge(host::executable_name("edge_v3_orvane.exe"));
}

FakeRuntime::~FakeRuntime() {
    end_leftover_processes();
    set_app_base_dir(previous_base_);
}

std::string FakeRuntime::path() const {
    return dir_.path().string();
}

std::string FakeRuntime::file(const std::string& relative) const {
    return dir_.file(relative);
}

std::string FakeRuntime::edge_path() const {
    return file("toolkit/" + host::executable_name("edge_v3_orvane.exe"));
}

std::string FakeRuntime::conf_path() const {
    return file("toolkit/edge.conf");
}

void FakeRuntime::write_conf(const std::string& path, const std::vector<std::string>& lines) const {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    write_bytes(path, text);
}

std::string FakeRuntime::copy_fake_edge(const std::string& name) const {
    const std::string target = file("toolkit/" + name);
    fs::copy_file(FAKE_EDGE_BINARY, target, fs::copy_options::overwrite_existing);
    return target;
}

void FakeRuntime::end_leftover_processes() const {
    end_processes_below(dir_.path());
}
