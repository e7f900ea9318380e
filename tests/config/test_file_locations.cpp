// Where the two files the application writes live: beside it in "toolkit" while that folder takes
// writes, in the user's configuration folder when it does not (an installed copy). Root may write
// anywhere, so each case runs in a child process that has become an ordinary user.
#include "config/paths.h"
#include "config/settings.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace fs = std::filesystem;

namespace {

constexpr uid_t nobody = 65534;

// Runs what in a child that is the user nobody and gives back the text it produced.
std::optional<std::string> as_nobody(const std::function<std::string()>& what) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::string text = "child failed";
        if (setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0) {
            try {
                text = what();
            } catch (const std::exception& e) {
                text = std::string("error: ") + e.what();
            }
        }
        const ssize_t written = write(pipe_ends[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string text;
    char buffer[512];
    for (ssize_t count; (count = read(pipe_ends[0], buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return text;
}

} // namespace

TEST(FileLocationTest, InstalledCopiesKeepTheirFilesInTheUsersConfigFolder) {
    if (geteuid() != 0)
        GTEST_SKIP() << "becoming another user needs root";
    ScratchDir dir;
    const fs::path base = dir.path() / "base";
    fs::create_directories(base / "toolkit");
    fs::create_directories(dir.path() / "home");
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.path() / "home", fs::perms::all);
    const std::string home = (dir.path() / "home").string();
    const std::string xdg = home + "/xdg";

    const struct {
        const char* name;
        fs::perms toolkit;
        const char* xdg_config_home; // nullptr: unset
        std::string expected_dir;
    } cases[] = {
        {"build tree: toolkit writable", fs::perms::all, xdg.c_str(), (base / "toolkit").string()},
        {"installed: XDG_CONFIG_HOME", fs::perms::owner_all, xdg.c_str(), xdg + "/lanvoy"},
        {"installed: default ~/.config", fs::perms::owner_all, nullptr, home + "/.config/lanvoy"},
        {"installed: a relative XDG_CONFIG_HOME is ignored", fs::perms::owner_all, "rel",
         home + "/.config/lanvoy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(base / "toolkit", c.toolkit);
        fs::remove_all(home + "/.config");
        fs::remove_all(xdg);
        const std::optional<std::string> seen = as_nobody([&] {
            set_app_base_dir(base.string());
            setenv("HOME", home.c_str(), 1);
            if (c.xdg_config_home)
                setenv("XDG_CONFIG_HOME", c.xdg_config_home, 1);
            else
                unsetenv("XDG_CONFIG_HOME");
            saveSetting("WatchDog", true);
            return writable_file("config.json") + "\n" + writable_file("edge.conf");
        });
        EXPECT_EQ(seen, c.expected_dir + "/config.json\n" + c.expected_dir + "/edge.conf");
        EXPECT_TRUE(fs::exists(c.expected_dir + "/config.json")) << "the settings were saved there";
    }
}
