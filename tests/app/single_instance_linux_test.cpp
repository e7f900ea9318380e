// Linux: the single-instance socket on a machine shared with other users. Its place is a folder only
// the user may use, a leftover there never stops a start, and neither side deals with another user:
// a listener of someone else is not handed the arguments nor removed, a start of someone else is
// not taken. Cases with a second user run as root, the other user being a forked child.
#include "app/SingleInstance.h"

#include "support/OtherUser.h"
#include "support/ScopedEnv.h"
#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr uid_t other_user = 61234;

struct stat status_of(const std::string& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

host::InstanceNames names_in(const fs::path& folder) {
    return {(folder / "lanvoy.socket").string(), (folder / "lanvoy.lock").string()};
}

// A folder where the other user may make files too, as a shared temporary folder is.
fs::path shared_folder(const ScratchDir& scratch) {
    fs::permissions(scratch.path(), fs::perms::all | fs::perms::sticky_bit);
    return scratch.path();
}

// One end of a local socket, connected to path; -1 when that fails.
int connected_to(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What arrives on fd within two seconds, until the other end closes it.
std::string received(int fd) {
    std::string text;
    char buffer[256];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 2000) > 0) {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// Runs what as the other user on a thread, handling this copy's events until it is done.
std::string as_other_user_meanwhile(const std::function<std::string()>& what) {
    auto done = std::async(std::launch::async, [&] { return as_user(other_user, what); });
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done.get();
}

void skip_without_root() {
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root";
}

} // namespace

TEST(SingleInstanceLinuxTest, ThePlaceIsARuntimeFolderOnlyTheUserMayUse) {
    ScratchDir scratch;
    const ScopedEnv tmpdir("TMPDIR", scratch.path().string());
    const fs::path own = scratch.path() / "own";
    const fs::path open = scratch.path() / "open";
    fs::create_directory(own);
    fs::permissions(own, fs::perms::owner_all);
    fs::create_directory(open);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    fs::create_directory_symlink(own, scratch.path() / "link");
    const fs::path fallback = scratch.path() / ("lanvoy-" + std::to_string(geteuid()));
    const struct {
        const char* name;
        std::optional<std::string> runtime_dir; // none: unset
        fs::path expected_folder;
    } cases[] = {
        {"the user's own runtime folder", own.string(), own},
        {"unset", std::nullopt, fallback},
        {"open to the group", open.string(), fallback},
        {"a link someone could turn", (scratch.path() / "link").string(), fallback},
        {"relative", "own", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv runtime = c.runtime_dir ? ScopedEnv("XDG_RUNTIME_DIR", *c.runtime_dir)
                                                : ScopedEnv("XDG_RUNTIME_DIR", ScopedEnv::Unset{});
        const host::InstanceNames names = SingleInstance::user_names();
        EXPECT_EQ(names.socket, (c.expected_folder / "lanvoy.socket").string());
        EXPECT_EQ(names.lock, (c.expected_folder / "lanvoy.lock").string());
        const struct stat folder = status_of(c.expected_folder.string());
        EXPECT_EQ(folder.st_uid, geteuid());
        EXPECT_EQ(folder.st_mode & 077, 0u);
    }
}

// Without a runtime folder and a home, users still get names of their own; a folder of the name
// another user holds, or one open to others, is refused, and the copy runs on alone.
TEST(SingleInstanceLinuxTest, EachUserGetsAFolderOfTheirOwnOrRunsOnAlone) {
    skip_without_root();
    ScratchDir scratch;
    const ScopedEnv tmpdir("TMPDIR", shared_folder(scratch).string());
    const ScopedEnv runtime("XDG_RUNTIME_DIR", ScopedEnv::Unset{});
    const ScopedEnv home("HOME", ScopedEnv::Unset{});
    const std::string others = as_user(other_user, [] { return SingleInstance::user_names().socket; });
    EXPECT_EQ(others, (scratch.path() / ("lanvoy-" + std::to_string(other_user)) / "lanvoy.socket").string());
    EXPECT_NE(others, SingleInstance::user_names().socket);

    const fs::path roots = scratch.path() / "lanvoy-0";
    const struct {
        const char* name;
        uid_t owner;
        fs::perms mode;
        const char* reason;
    } held[] = {
        {"another user's", other_user, fs::perms::owner_all, "belongs to another user"},
        {"open to all", 0, fs::perms::all, "is open to other users"},
    };
    for (const auto& c : held) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chown(roots.c_str(), c.owner, c.owner), 0);
        fs::permissions(roots, c.mode);
        SingleInstance copy;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(copy.hand_over_or_listen({}, 500));
        EXPECT_NE(testing::internal::GetCapturedStdout().find(c.reason), std::string::npos);
        EXPECT_FALSE(copy.listening());
        EXPECT_EQ(status_of(roots.string()).st_uid, c.owner) << "the folder is left as it was";
    }
}

TEST(SingleInstanceLinuxTest, ALeftoverOfTheUserIsClearedAndAFailedListenIsReported) {
    ScratchDir scratch;
    const host::InstanceNames names = names_in(scratch.path());
    write_bytes(names.socket, "not a socket");
    {
        SingleInstance first(names);
        EXPECT_FALSE(first.hand_over_or_listen({}, 500));
        EXPECT_TRUE(first.listening()) << "a plain file of the user's at the name is cleared";
    }

    SingleInstance nowhere(names_in(scratch.path() / "missing"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(nowhere.hand_over_or_listen({"auto"}, 500)) << "the copy runs on";
    EXPECT_NE(
        testing::internal::GetCapturedStdout().find("无法监听 " + (scratch.path() / "missing").string()),
        std::string::npos);
    EXPECT_FALSE(nowhere.listening());
}

// sudo -E, or a shared temporary folder: another user's listener at the name gets nothing and keeps
// its socket; this copy says it cannot listen and runs on.
TEST(SingleInstanceLinuxTest, AnotherUsersListenerIsNeitherHandedToNorRemoved) {
    skip_without_root();
    ScratchDir scratch;
    const host::InstanceNames names = names_in(shared_folder(scratch));
    const std::string socket_path = names.socket;
    auto listener = std::async(std::launch::async, [socket_path] {
        return as_user(other_user, [socket_path] {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 1) != 0 ||
                chmod(socket_path.c_str(), 0777) != 0)
                return std::string("cannot listen");
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 5000) <= 0)
                return std::string("nobody came");
            const int peer = accept(fd, nullptr, nullptr);
            // An impostor answers at once, as the real copy would after the arguments.
            send(peer, "ok\n", 3, MSG_NOSIGNAL);
            return "received: " + received(peer);
        });
    });
    for (int i = 0; i < 500 && !fs::exists(names.socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    SingleInstance copy(names);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(copy.hand_over_or_listen({"auto"}, 1000)) << "handed to another user";
    const std::string diagnostics = testing::internal::GetCapturedStdout();
    EXPECT_EQ(listener.get(), "received: ") << "the arguments went to another user";
    EXPECT_EQ(status_of(names.socket).st_uid, other_user) << "another user's socket was removed";
    EXPECT_FALSE(copy.listening());
    EXPECT_NE(diagnostics.find("无法监听"), std::string::npos) << diagnostics;
}

// Even when the socket's mode lets another user in, that user's start is not taken.
TEST(SingleInstanceLinuxTest, TheListenerDropsStartsOfAnotherUser) {
    skip_without_root();
    ScratchDir scratch;
    const host::InstanceNames names = names_in(shared_folder(scratch));
    SingleInstance running(names);
    ASSERT_FALSE(running.hand_over_or_listen({}, 500));
    ASSERT_EQ(chmod(names.socket.c_str(), 0777), 0);
    QSignalSpy activated(&running, &SingleInstance::activated);

    const std::string socket_path = names.socket;
    const std::string answer = as_other_user_meanwhile([socket_path] {
        const int fd = connected_to(socket_path);
        if (fd < 0)
            return std::string("cannot connect");
        const std::string start = "{\"arguments\":[\"auto\"]}\n";
        // The copy may have dropped the connection already; what it answered is what counts.
        send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        return received(fd);
    });
    EXPECT_EQ(answer, "");
    QCoreApplication::processEvents();
    EXPECT_TRUE(activated.isEmpty()) << "another user's start was taken";
}

// A Wayland desktop raises a window only for the start it gave a token to: the later start hands its
// token on to the running copy.
TEST(SingleInstanceLinuxTest, ALaterStartHandsOnItsActivationToken) {
    ScratchDir scratch;
    ASSERT_EQ(chmod(scratch.path().c_str(), 0700), 0);
    const host::InstanceNames names = names_in(scratch.path());
    SingleInstance running(names);
    ASSERT_FALSE(running.hand_over_or_listen({}, 500));
    QSignalSpy activated(&running, &SingleInstance::activated);
    for (const char* token : {"", "kwin-1234_TIME5"}) {
        ScopedEnv variable("XDG_ACTIVATION_TOKEN", token);
        auto later = std::async(std::launch::async, [names] {
            SingleInstance instance(names);
            return instance.hand_over_or_listen({"x"}, 3000);
        });
        while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(later.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !activated.isEmpty(); }, 3000));
        const QList<QVariant> start = activated.takeFirst();
        EXPECT_EQ(start.at(0).toStringList(), QStringList{"x"});
        EXPECT_EQ(start.at(1).toString(), QString::fromUtf8(token));
    }
}
