#include "windows/WinTestSupport.h"

#include "host/host.h"

#include "config/paths.h"
#include "edge/EdgeRunner.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace wintest {

namespace {

// std::filesystem on Windows reads narrow strings in the ANSI code page; ours are UTF-8.
fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string from_path(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

std::string test_dir() {
    return from_path(to_path(host::executable_path()).parent_path());
}

std::string child_path() {
    return test_dir() + "\\win_child.exe";
}

TempDir::TempDir() {
    std::random_device random;
    const fs::path dir = fs::temp_directory_path() / ("lanvoy-wintest-" + std::to_string(random()));
    fs::create_directories(dir);
    path_ = from_path(dir);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A child that was just killed may hold its image open for a moment.
    for (int attempt = 0; attempt < 20 && fs::exists(to_path(path_), ignored); ++attempt) {
        fs::remove_all(to_path(path_), ignored);
        if (ignored)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string copy_child(const TempDir& dir, const std::string& image_name) {
    const std::string target = dir.file(image_name);
    copy_file(child_path(), target);
    return target;
}

void make_dir(const std::string& path) {
    fs::create_directories(to_path(path));
}

void copy_file(const std::string& from, const std::string& to) {
    fs::copy_file(to_path(from), to_path(to), fs::copy_options::overwrite_existing);
}

bool file_exists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(to_path(path), ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(to_path(path), std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(to_path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool may_disturb_this_machine() {
    const char* opt_in = std::getenv("LANVOY_WINDOWS_INTRUSIVE_TESTS");
    return under_wine() || (opt_in && std::string(opt_in) == "1");
}

std::string fixture_path(const std::string& name) {
    const char* dir = std::getenv("LANVOY_FIXTURES");
    if (!dir)
        throw std::runtime_error("LANVOY_FIXTURES is not set");
    // The build hands over a Unix path when the tests run under wine, which shows "/" as drive Z:.
    const std::string base = dir[0] == '/' ? std::string("Z:") + dir : std::string(dir);
    return base + "/" + name;
}

std::string toolkit_program(const std::string& name) {
    const char* dir = std::getenv("LANVOY_WINDOWS_TOOLKIT");
    return dir && *dir ? std::string(dir) + "\\" + name : std::string();
}

namespace {

const wchar_t* const network_class =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

} // namespace

RealEdgeRuntime::RealEdgeRuntime(const std::string& toolkit_edge) {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, network_class);
    make_dir(dir_.file("toolkit"));
    set_app_base_dir(dir_.path());
    edge_ = edge_executable_path();
    copy_file(toolkit_edge, edge_);
}

RealEdgeRuntime::~RealEdgeRuntime() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, network_class);
}

void RealEdgeRuntime::add_network_class() {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, network_class, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot create the network adapter class");
    RegCloseKey(key);
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace wintest
