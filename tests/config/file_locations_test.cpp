// Where the two files the application writes live: beside it in "toolkit" while that folder takes
// writes, in the user's configuration folder when it does not (an installed copy). Root may write
// anywhere, so each case runs in a child process that has become an ordinary user.
#include "config/edge_conf.h"
#include "config/paths.h"
#include "config/settings.h"

#include "support/OtherUser.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;
constexpr fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;

} // namespace

TEST(FileLocationTest, InstalledCopiesKeepTheirFilesInTheUsersConfigFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    ScratchDir dir;
    const fs::path base = dir.path() / "base";
    fs::create_directories(dir.path() / "home");
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.path() / "home", fs::perms::all);
    const std::string home = (dir.path() / "home").string();
    const std::string xdg = home + "/xdg";

    const struct {
        const char* name;
        std::optional<fs::perms> toolkit; // nullopt: no toolkit folder, as in the package
        const char* xdg_config_home;      // nullptr: unset
        std::string expected_dir;
    } cases[] = {
        {"build tree: toolkit writable", fs::perms::all, xdg.c_str(), (base / "toolkit").string()},
        {"installed: XDG_CONFIG_HOME", fs::perms::owner_all, xdg.c_str(), xdg + "/lanvoy"},
        {"installed: default ~/.config", fs::perms::owner_all, nullptr, home + "/.config/lanvoy"},
        {"installed: a relative XDG_CONFIG_HOME is ignored", fs::perms::owner_all, "rel",
         home + "/.config/lanvoy"},
        {"installed without a toolkit folder", std::nullopt, xdg.c_str(), xdg + "/lanvoy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base);
        fs::create_directories(base);
        if (c.toolkit) {
            fs::create_directory(base / "toolkit");
            fs::permissions(base / "toolkit", *c.toolkit);
        }
        fs::remove_all(home + "/.config");
        fs::remove_all(xdg);
        const std::string seen = as_user(nobody, [&] {
            umask(022);
            set_app_base_dir(base.string());
            setenv("HOME", home.c_str(), 1);
            if (c.xdg_config_home)
                setenv("XDG_CONFIG_HOME", c.xdg_config_home, 1);
            else
                unsetenv("XDG_CONFIG_HOME");
            saveSetting("WatchDog", true);
            setConf("-k", "community-key");
            return writable_file("config.json") + "\n" + writable_file("edge.conf");
        });
        EXPECT_EQ(seen, c.expected_dir + "/config.json\n" + c.expected_dir + "/edge.conf");
        EXPECT_TRUE(fs::exists(c.expected_dir + "/config.json")) << "the settings were saved there";
        // Another user may read neither the files nor, in a folder the application made, their names.
        EXPECT_EQ(fs::status(c.expected_dir + "/config.json").permissions(), private_file);
        EXPECT_EQ(fs::status(c.expected_dir + "/edge.conf").permissions(), private_file);
        if (c.toolkit != fs::perms::all) {
            EXPECT_EQ(fs::status(c.expected_dir).permissions(), fs::perms::owner_all);
            EXPECT_EQ(fs::status(fs::path(c.expected_dir).parent_path()).permissions(), fs::perms::owner_all);
        }
    }
}

// The folder of the program is the base whenever it holds the pictures, with or without toolkit/
// (the package installs none) and also when Resource is a link (the package links it from the
// shared data folder); anything else is a development tree, run from its working directory.
TEST(BaseDirTest, TheProgramsFolderWhenItHoldsResource) {
    ScratchDir dir;
    const std::string work = dir.file("work");
    const struct {
        const char* name;
        std::vector<std::string> folders;
        bool resource_link;
        bool program_folder;
    } cases[] = {
        {"runtime folder", {"Resource", "toolkit"}, false, true},
        {"installed: no toolkit", {"Resource"}, false, true},
        {"installed: Resource a link to the shared data", {}, true, true},
        {"toolkit alone", {"toolkit"}, false, false},
        {"neither", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path exe_dir = dir.path() / c.name;
        fs::create_directories(exe_dir);
        for (const std::string& folder : c.folders)
            fs::create_directory(exe_dir / folder);
        if (c.resource_link) {
            fs::create_directories(dir.path() / "share/Resource");
            fs::create_directory_symlink("../share/Resource", exe_dir / "Resource");
        }
        EXPECT_EQ(base_dir_for(exe_dir.string(), work), c.program_folder ? exe_dir.string() : work);
    }
    EXPECT_EQ(base_dir_for("", work), work) << "no known program folder";
}
