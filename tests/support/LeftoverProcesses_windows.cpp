#include "host/host.h"

#include "support/LeftoverProcesses.h"

#include <windows.h>

#include <string>

namespace fs = std::filesystem;

namespace {

fs::path image_path(std::int64_t pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return {};
    std::wstring path(MAX_PATH * 4, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    const bool known = QueryFullProcessImageNameW(process, 0, path.data(), &size);
    CloseHandle(process);
    if (!known)
        return {};
    path.resize(size);
    return fs::path(path);
}

} // namespace

void end_processes_below(const fs::path& folder) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder, ec);
    for (const host::ProcessInfo& process : host::list_processes()) {
        const fs::path image = image_path(process.pid);
        if (!image.empty() && fs::weakly_canonical(image, ec).parent_path().parent_path() == root)
            host::end_process(process.pid, 0, image.filename().string());
    }
}
