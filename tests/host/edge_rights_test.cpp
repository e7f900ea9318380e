// Whether edge may configure its device: root, or cap_net_admin on the edge file plus a usable
// /dev/net/tun. Checked with a real program given real file capabilities, as root and as an
// ordinary user.
#include "util/text_file.h"

#include "host/host.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string output_of(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

// What an ordinary user may do with the TUN device, read from its mode (nobody is neither its
// owner nor in its group).
bool tun_open_for_others() {
    struct stat status {};
    return stat("/dev/net/tun", &status) == 0 && (status.st_mode & 0006) == 0006;
}

constexpr fs::perms root_only_folder = fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write;

class EdgeRightsTest : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "setting file capabilities needs root";
        if (!run("command -v setcap") || !run("command -v getcap"))
            GTEST_SKIP() << "setcap is not installed (Debian: libcap2-bin)";
        // A folder only root may change, as the grant asks of the edge's place (/tmp is open to
        // all); everyone may enter it, so that the unprivileged probe can read the program.
        scratch.emplace("/run");
        fs::permissions(scratch->path(), root_only_folder);
        edge = scratch->file("edge");
        fs::copy_file("/bin/true", edge);
        if (!run("setcap cap_net_admin+ep " + edge))
            GTEST_SKIP() << "this file system does not keep file capabilities";
        run("setcap -r " + edge);
    }

    std::optional<ScratchDir> scratch;
    std::string edge;
};

} // namespace

TEST_F(EdgeRightsTest, CapabilityOnTheEdgeFileDecidesForAnOrdinaryUser) {
    const struct {
        const char* capabilities; // "" for none
        bool capability;
    } cases[] = {
        {"", false},
        {"cap_net_admin+ep", true},
        {"cap_net_admin+p", true},
        {"cap_net_raw+ep", false},
        {"cap_net_admin+i", false},
    };
    // The build tree need not be open to other users; the folder of the test is.
    const std::string probe = scratch->file("rights_probe");
    fs::copy_file(LANVOY_RIGHTS_PROBE, probe);
    const bool setpriv = run("command -v setpriv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities);
        run("setcap -r " + edge);
        if (*c.capabilities) {
            ASSERT_TRUE(run(std::string("setcap ") + c.capabilities + " " + edge));
        }

        const host::EdgeRights root = host::edge_rights(edge);
        EXPECT_TRUE(root.per_program);
        EXPECT_TRUE(root.superuser);
        EXPECT_TRUE(root.sufficient) << "root needs nothing more";
        EXPECT_EQ(root.capability, c.capability);

        if (!setpriv)
            continue;
        const std::string seen =
            output_of("setpriv --reuid=nobody --regid=nogroup --clear-groups " + probe + " " + edge);
        const bool tun = tun_open_for_others();
        const std::string expected = "sufficient=" + std::to_string(c.capability && tun) +
                                     "\nsuperuser=0\ncapability=" + std::to_string(c.capability) +
                                     "\ntun_device=" + std::to_string(tun) + "\n";
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(EdgeRightsTest, TheGrantGoesToTheFileBehindALinkAndNeedsAnEdge) {
    const std::string link = scratch->file("edge_v3_orvane");
    fs::create_symlink(edge, link);
    // pkexec would look a bare setcap up in the user's PATH, which need not hold sbin.
    EXPECT_EQ(host::edge_rights(link).grant_command,
              (std::vector<std::string>{"pkexec", "/usr/sbin/setcap", "cap_net_admin+ep", edge}));
    // Capabilities are read through the link as well.
    ASSERT_TRUE(run("setcap cap_net_admin+ep " + edge));
    EXPECT_TRUE(host::edge_rights(link).capability);

    const host::EdgeRights none = host::edge_rights("");
    EXPECT_TRUE(none.grant_command.empty());
    EXPECT_FALSE(none.capability);
}

// The capability works for every local user, so the administrator's password may only land it on
// a file that nobody but root can replace: the file and each folder on its resolved path owned by
// root and writable by nobody else. A link counts by the place it leads to.
TEST_F(EdgeRightsTest, TheGrantIsOfferedOnlyForAFileThatOnlyRootCanReplace) {
    constexpr uid_t root = 0;
    constexpr uid_t user = 61234;
    enum class Replaceable { Nothing, File, Folder };
    const struct {
        const char* name;
        uid_t folder_owner;
        fs::perms folder_mode;
        uid_t file_owner;
        fs::perms file_mode;
        bool through_users_link; // run through a link in a folder the user owns
        Replaceable replaceable;
    } cases[] = {
        {"root's file in root's folder", root, root_only_folder, root, root_only_folder, false,
         Replaceable::Nothing},
        {"reached through a user's link", root, root_only_folder, root, root_only_folder, true,
         Replaceable::Nothing},
        {"file owned by the user", root, root_only_folder, user, root_only_folder, false, Replaceable::File},
        {"file writable by its group", root, root_only_folder, root,
         fs::perms::all & ~fs::perms::others_write, false, Replaceable::File},
        {"file writable by all", root, root_only_folder, root, fs::perms::all, false, Replaceable::File},
        {"folder owned by the user", user, root_only_folder, root, root_only_folder, false,
         Replaceable::Folder},
        {"link into a folder open to all", root, fs::perms::all | fs::perms::sticky_bit, root,
         root_only_folder, true, Replaceable::Folder},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = scratch->path() / std::to_string(++number);
        fs::create_directory(folder);
        const fs::path file = folder / "edge";
        fs::copy_file("/bin/true", file);
        ASSERT_EQ(chown(file.c_str(), c.file_owner, c.file_owner), 0);
        fs::permissions(file, c.file_mode);
        ASSERT_EQ(chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
        fs::permissions(folder, c.folder_mode);
        std::string run_as = file.string();
        if (c.through_users_link) {
            const fs::path users = scratch->path() / ("home" + std::to_string(number));
            fs::create_directory(users);
            ASSERT_EQ(chown(users.c_str(), user, user), 0);
            run_as = (users / "edge").string();
            fs::create_symlink(file, run_as);
        }

        const host::EdgeRights rights = host::edge_rights(run_as);
        const std::string expected_place = c.replaceable == Replaceable::File     ? file.string()
                                           : c.replaceable == Replaceable::Folder ? folder.string()
                                                                                  : std::string();
        EXPECT_EQ(rights.replaceable_place, expected_place);
        EXPECT_EQ(rights.grant_command, c.replaceable == Replaceable::Nothing
                                            ? (std::vector<std::string>{"pkexec", "/usr/sbin/setcap",
                                                                        "cap_net_admin+ep", file.string()})
                                            : std::vector<std::string>{});
    }
}

namespace {

// In a child that has taken over an ordinary user's ids: exits 0 when that user's edge is told to
// keep them.
[[noreturn]] void check_options_as_ordinary_user() {
    if (setresgid(61234, 61234, 61234) != 0 || setresuid(61234, 61234, 61234) != 0)
        std::_Exit(2);
    const std::vector<std::string> expected = {"-u", "61234", "-g", "61234"};
    std::_Exit(host::edge_user_options() == expected ? 0 : 1);
}

} // namespace

// Root's edge is left to switch to nobody as n2n intends; an ordinary user's keeps that user's ids,
// the only ones it may take without root.
TEST(EdgeUserOptions, RootsEdgeSwitchesAnOrdinaryUsersKeepsItsIds) {
    if (geteuid() != 0)
        GTEST_SKIP() << "taking another user's ids needs root";
    EXPECT_EQ(host::edge_user_options(), std::vector<std::string>{});
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(check_options_as_ordinary_user(), testing::ExitedWithCode(0), "");
}
