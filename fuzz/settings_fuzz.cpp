// The settings file as found on disk: the reader never throws, and a save either refuses the file
// and leaves it byte for byte, or writes a file from which the saved key reads back.
#include "config/settings.h"

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path folder = fuzz_scratch() / "settings";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "config.json").string();
    fuzz_write(file, bytes);

    readSetting("FreeServer", "", file);
    bool saved = false;
    try {
        saveSetting("Notice", "fuzz", file);
        saved = true;
    } catch (const std::runtime_error&) {
    }
    if (saved && readSetting("Notice", nullptr, file) != "fuzz")
        std::abort();
    if (!saved && fuzz_read(file) != bytes)
        std::abort();
    return 0;
}
