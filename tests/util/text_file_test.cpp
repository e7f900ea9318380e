#include "util/file_sync.h"
#include "util/text_file.h"
#include "util/utf8.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <set>

namespace {

struct Utf8Case {
    const char* name;
    std::string bytes;
    bool valid;
    std::string kept;
};

TEST(Utf8, ValidityAndDroppingFollowTheWellFormedTable) {
    const std::vector<Utf8Case> cases = {
        {"ASCII", "plain text", true, "plain text"},
        {"Chinese", "连接成功", true, "连接成功"},
        {"four-byte character",
         "a\xF0\x9F\x98\x80"
         "b",
         true,
         "a\xF0\x9F\x98\x80"
         "b"},
        {"lone continuation byte",
         "a\x80"
         "b",
         false, "ab"},
        {"truncated sequence before ASCII",
         "\xE4\xB8"
         "A",
         false, "A"},
        {"truncated at the end", "ok\xE4\xB8", false, "ok"},
        {"overlong slash", "\xC0\xAF/", false, "/"},
        {"encoded surrogate", "\xED\xA0\x80x", false, "x"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80y", false, "y"},
        {"GBK bytes", "\xC4\xE3\xBA\xC3 ok", false, " ok"},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8::is_valid(c.bytes), c.valid);
        EXPECT_EQ(utf8::drop_invalid(c.bytes), c.kept);
    }
}

TEST(Utf8, TrimsEveryKindOfWhiteSpace) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a b\t", "a b"},
        {"\xE3\x80\x80"
         "组 名\xC2\xA0\xE2\x80\x83",
         "组 名"},
        {"\x1C\x0B x \x0C", "x"},
        {"\xC2\x85", ""},
        {"", ""},
        {"\xE2\x80\x8B"
         "zero width is not space",
         "\xE2\x80\x8B"
         "zero width is not space"},
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(utf8::trim(text), trimmed) << text;
}

TEST(Utf8, FindsAndSkipsRunsOfWhiteSpace) {
    const std::string text = "-c\xE3\x80\x80 \tvalue";
    EXPECT_EQ(utf8::find_space(text), 2u);
    EXPECT_EQ(utf8::skip_spaces(text, 2), 7u);
    EXPECT_EQ(utf8::find_space("no-space"), std::string::npos);
}

unsigned mode_of(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

// The files hold the community key: other users may never read them, not even for the moment
// between the write and the rename, whatever the umask and the old file's mode.
TEST(ReplaceFile, TheNewFileIsPrivateToItsOwnerOrStricterLikeTheOldOne) {
    const mode_t umask_before = umask(022);
    const struct {
        const char* name;
        std::optional<mode_t> old_mode; // none: no old file
        unsigned expected;
    } cases[] = {
        {"new file", std::nullopt, 0600},        {"old file open to all", 0644, 0600},
        {"old file private", 0600, 0600},        {"old file read-only", 0400, 0400},
        {"old file group-readable", 0640, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.file("edge.conf");
        if (c.old_mode) {
            write_bytes(path, "old content that is longer than the new one");
            ASSERT_EQ(chmod(path.c_str(), *c.old_mode), 0);
        }
        replace_file(path, "new");
        EXPECT_EQ(read_bytes(path), "new");
        EXPECT_EQ(mode_of(path), c.expected);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
    umask(umask_before);
}

// The temporary file is the one another user could catch before the rename.
TEST(ReplaceFile, TheTemporaryFileIsPrivateFromItsFirstByteAndNeverReused) {
    const mode_t umask_before = umask(0);
    ScratchDir dir;
    const std::string path = dir.file("edge.conf.tmp-0123456789ab");
    file_sync::write_synced(path, "-k secret");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_THROW(file_sync::write_synced(path, "-k other"), std::runtime_error)
        << "a file already under the name is never written through";
    EXPECT_EQ(read_bytes(path), "-k secret");
    umask(umask_before);
}

TEST(ReplaceFile, FailureLeavesTheOldFileAndNoLeftovers) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "occupied" / "inner");
    EXPECT_THROW(replace_file(dir.file("occupied"), "x"), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "occupied" / "inner"));
    EXPECT_THROW(replace_file(dir.file("missing-folder/file"), "x"), std::runtime_error);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A kill between creating the temporary file and renaming it leaves the temporary file behind; the
// next start removes those old enough not to belong to a save still under way.
TEST(ReplaceFile, StaleTemporaryFilesAreRemovedAtStartUp) {
    ScratchDir dir;
    namespace fs = std::filesystem;
    const auto age = [&](const std::string& name, std::chrono::seconds by) {
        write_bytes(dir.file(name), "half");
        fs::last_write_time(dir.file(name), fs::file_time_type::clock::now() - by);
    };
    age("config.json.tmp-0123456789ab", std::chrono::seconds(60));
    age("edge.conf.tmp-ffffffffffff", std::chrono::seconds(3600));
    age("edge.conf.tmp-0123456789ab", std::chrono::seconds(1)); // a save under way
    age("notes.tmp-0123456789abc", std::chrono::seconds(60));   // 13 digits: not ours
    age("notes.tmp-0123456789AB", std::chrono::seconds(60));    // capitals: not ours
    age(".tmp-0123456789ab", std::chrono::seconds(60));         // no file name before it
    age("config.json", std::chrono::seconds(60));
    fs::create_directories(dir.path() / "folder.tmp-0123456789ab");

    EXPECT_EQ(remove_stale_temporary_files(dir.path().string()), 2);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"edge.conf.tmp-0123456789ab", "notes.tmp-0123456789abc",
                                           "notes.tmp-0123456789AB", ".tmp-0123456789ab", "config.json",
                                           "folder.tmp-0123456789ab"}));
    EXPECT_EQ(remove_stale_temporary_files(dir.file("missing")), 0);
}

TEST(ReadFileBytes, TellsMissingFromUnreadable) {
    ScratchDir dir;
    EXPECT_EQ(read_file_bytes(dir.file("absent")), std::nullopt);
    EXPECT_EQ(read_file_bytes(dir.file("absent-folder/absent")), std::nullopt);
    write_bytes(dir.file("bytes"), std::string("a\0b\r\n", 5));
    EXPECT_EQ(read_file_bytes(dir.file("bytes")), std::string("a\0b\r\n", 5));
    EXPECT_THROW(read_file_bytes(dir.path().string()), std::runtime_error);
}

} // namespace
