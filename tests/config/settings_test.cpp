#include "config/paths.h"
#include "config/settings.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using nlohmann::ordered_json;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() {
        std::filesystem::create_directories(dir.path() / "toolkit");
        set_app_base_dir(dir.path().string());
    }
    std::string settings_path() const { return dir.file("toolkit/config.json"); }

    ScratchDir dir;
};

struct SaveCase {
    const char* name;
    std::optional<std::string> initial;
    std::vector<std::pair<std::string, ordered_json>> saves;
    std::string expected;
};

TEST_F(SettingsTest, SavesProduceTheWrittenForm) {
    const std::vector<SaveCase> cases = {
        {"first save creates three lines",
         std::nullopt,
         {{"WatchDog", true}},
         "{\r\n    \"WatchDog\": true\r\n}"},
        {"new key appended, existing key changed in place",
         std::nullopt,
         {{"WatchDog", true}, {"PreventSleep", true}, {"WatchDog", false}},
         "{\r\n    \"WatchDog\": false,\r\n    \"PreventSleep\": true\r\n}"},
        {"Chinese text written as itself",
         std::nullopt,
         {{"Notice", "公告 v2"}},
         "{\r\n    \"Notice\": \"公告 v2\"\r\n}"},
        {"only quote, backslash and controls escaped",
         std::nullopt,
         {{"SubLink", "a\"b\\c\nd\te\x01/é"}},
         "{\r\n    \"SubLink\": \"a\\\"b\\\\c\\nd\\te\\u0001/é\"\r\n}"},
        {"empty object member written as {}",
         std::nullopt,
         {{"X", ordered_json::object()}},
         "{\r\n    \"X\": {}\r\n}"},
        {"trailing comma forgiven on save",
         "{\n  \"FreeServer\": \"a:1\",\n  \"WatchDog\": true,\n}",
         {{"Notice", "1"}},
         "{\r\n    \"FreeServer\": \"a:1\",\r\n    \"WatchDog\": true,\r\n    \"Notice\": \"1\"\r\n}"},
        {"unparseable text replaced by the saved member",
         "not json at all",
         {{"WatchDog", true}},
         "{\r\n    \"WatchDog\": true\r\n}"},
        {"duplicate key: last value at the first place",
         "{\"A\": 1, \"B\": 2, \"A\": 3}",
         {{"C", "c"}},
         "{\r\n    \"A\": 3,\r\n    \"B\": 2,\r\n    \"C\": \"c\"\r\n}"},
        {"comma before a bracket inside a text value is the user's text",
         "{\"CustomServer\": \"x,  ]\", \"x\": \"a,}\\\",]\",}",
         {{"WatchDog", false}},
         "{\r\n    \"CustomServer\": \"x,  ]\",\r\n    \"x\": \"a,}\\\",]\",\r\n    \"WatchDog\": "
         "false\r\n}"},
        {"comma before any Unicode white space and a bracket removed",
         "{\"A\": [1,\xE3\x80\x80]\n,}",
         {{"B", true}},
         "{\r\n    \"A\": [\r\n        1\r\n    ],\r\n    \"B\": true\r\n}"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settings_path());
        if (c.initial)
            write_bytes(settings_path(), *c.initial);
        for (const auto& [key, value] : c.saves)
            saveSetting(key, value);
        EXPECT_EQ(read_bytes(settings_path()), c.expected);
    }
}

struct FailedSaveCase {
    const char* name;
    std::string initial;
    std::string key;
    ordered_json value;
};

TEST_F(SettingsTest, FailedSaveThrowsAndLeavesTheFile) {
    const std::vector<FailedSaveCase> cases = {
        {"top level is an array", "[1, 2]", "WatchDog", true},
        {"top level is a text", "\"x\"", "WatchDog", true},
        {"top level is a number", "42", "WatchDog", true},
        {"file is not UTF-8", "{\"Notice\": \"\xC4\xE3\"}", "WatchDog", true},
        {"value is not UTF-8", "{\"WatchDog\": true}", "Notice", "\xFF\xFE"},
    };
    for (const FailedSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(settings_path(), c.initial);
        EXPECT_THROW(saveSetting(c.key, c.value), std::runtime_error);
        EXPECT_EQ(read_bytes(settings_path()), c.initial);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "toolkit"), {}), 1)
            << "a temporary file was left behind";
    }
}

std::vector<std::string> kept_broken_files(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("config.json.broken-", 0) == 0)
            names.push_back(entry.path().string());
    }
    return names;
}

// A file the save cannot parse still holds the user's servers and switches: it is kept beside the
// new file, which holds the saved key.
TEST_F(SettingsTest, UnparseableFileIsKeptAsideBeforeTheSave) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"missing quote", "{\"FreeServer\": \"a:1,\n\"WatchDog\": true}"},
        {"nested 100 000 deep", "{\"FreeServer\": \"a:1\", \"X\": " + deep + "}"},
        {"nested 257 deep", "{\"X\": " + std::string(256, '[') + std::string(256, ']') + "}"},
    };
    for (const auto& [name, broken] : cases) {
        SCOPED_TRACE(name);
        for (const std::string& old : kept_broken_files(dir.path() / "toolkit"))
            std::filesystem::remove(old);
        write_bytes(settings_path(), broken);
        testing::internal::CaptureStdout();
        saveSetting("Notice", "3");
        const std::string diagnostics = testing::internal::GetCapturedStdout();
        EXPECT_EQ(read_bytes(settings_path()), "{\r\n    \"Notice\": \"3\"\r\n}");
        const std::vector<std::string> kept = kept_broken_files(dir.path() / "toolkit");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(read_bytes(kept.front()), broken);
        EXPECT_NE(diagnostics.find(kept.front()), std::string::npos) << diagnostics;
    }
}

TEST_F(SettingsTest, NestingUpToTheBoundReadsAndSaves) {
    const std::string nested = std::string(255, '[') + std::string(255, ']');
    write_bytes(settings_path(), "{\"X\": " + nested + ", \"WatchDog\": true}");
    EXPECT_EQ(readSetting("X", nullptr), ordered_json::parse(nested));
    saveSetting("Notice", "1");
    EXPECT_EQ(readSetting("X", nullptr), ordered_json::parse(nested));
    EXPECT_TRUE(kept_broken_files(dir.path() / "toolkit").empty());

    write_bytes(settings_path(),
                "{\"WatchDog\": true, \"X\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
    EXPECT_EQ(readSetting("WatchDog", false), false);
}

TEST_F(SettingsTest, SaveIntoAnUnusableFolderThrows) {
    write_bytes(dir.file("blocker"), "a file where a folder should be");
    EXPECT_THROW(saveSetting("WatchDog", true, dir.file("blocker/config.json")), std::runtime_error);
    std::filesystem::create_directories(dir.path() / "folder.json");
    EXPECT_THROW(saveSetting("WatchDog", true, dir.file("folder.json")), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.json"));
}

struct ReadCase {
    const char* name;
    std::optional<std::string> content;
    std::string key;
    ordered_json def;
    ordered_json expected;
};

TEST_F(SettingsTest, ReadsStrictlyAndFallsBackToTheDefault) {
    const std::vector<ReadCase> cases = {
        {"no file", std::nullopt, "WatchDog", false, false},
        {"stored boolean", "{\"WatchDog\": true}", "WatchDog", false, true},
        {"value of any type as stored", "{\"WatchDog\": 1}", "WatchDog", false, 1},
        {"missing key", "{\"WatchDog\": true}", "Notice", "", ""},
        {"default is empty text when none given", "{}", "Notice", "", ""},
        {"trailing comma is not forgiven on read", "{\"WatchDog\": true,}", "WatchDog", false, false},
        {"unparseable text", "{WatchDog: true}", "WatchDog", false, false},
        {"top level is an array", "[{\"WatchDog\": true}]", "WatchDog", false, false},
        {"not UTF-8", "{\"WatchDog\": true, \"N\": \"\xFF\"}", "WatchDog", false, false},
        {"duplicate key reads the last value", "{\"Notice\": \"1\", \"Notice\": \"2\"}", "Notice", "", "2"},
        {"CR LF file", "{\r\n    \"SubLink\": \"链接\"\r\n}", "SubLink", "", "链接"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settings_path());
        if (c.content)
            write_bytes(settings_path(), *c.content);
        EXPECT_EQ(readSetting(c.key, c.def), c.expected);
    }
}

TEST_F(SettingsTest, TrailingCommaFileReadsEmptyUntilTheNextSave) {
    write_bytes(settings_path(), "{\"WatchDog\": true, \"FreeServer\": \"a:1\",}");
    EXPECT_FALSE(readBoolSetting("WatchDog"));
    EXPECT_TRUE(get_all_servers().empty());
    saveSetting("Notice", "3");
    EXPECT_TRUE(readBoolSetting("WatchDog"));
    EXPECT_EQ(get_all_servers(), std::vector<std::string>{"a:1"});
}

TEST(SettingTruthiness, FollowsTheTruthRule) {
    const std::vector<std::pair<ordered_json, bool>> cases = {
        {false, false},
        {nullptr, false},
        {0, false},
        {0.0, false},
        {"", false},
        {ordered_json::array(), false},
        {ordered_json::object(), false},
        {true, true},
        {1, true},
        {-1, true},
        {0.5, true},
        {"0", true},
        {"false", true},
        {ordered_json::array({0}), true},
        {ordered_json::object({{"a", false}}), true},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(setting_truthy(value), expected) << value.dump();
}

TEST_F(SettingsTest, BooleanReaderJudgesTheStoredValue) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"{\"WatchDog\": 1}", true},
        {"{\"WatchDog\": \"\"}", false},
        {"{\"WatchDog\": \"yes\"}", true},
        {"{\"WatchDog\": null}", false},
        {"{}", false},
    };
    for (const auto& [content, expected] : cases) {
        write_bytes(settings_path(), content);
        EXPECT_EQ(readBoolSetting("WatchDog"), expected) << content;
    }
}

struct ServersCase {
    const char* name;
    std::string content;
    std::vector<std::string> expected;
};

TEST_F(SettingsTest, MergedServerList) {
    const std::vector<ServersCase> cases = {
        {"free, subscription and custom in order with duplicates",
         "{\"CustomServer\": \"c:3,,a:1\", \"FreeServer\": \"a:1, b:2\"}",
         {"a:1", "b:2", "c:3", "a:1"}},
        {"all three lists",
         "{\"PlusServer\": \"p:1\", \"FreeServer\": \"f:1\", \"CustomServer\": \"u:1\"}",
         {"f:1", "p:1", "u:1"}},
        {"values that are not text count as empty",
         "{\"FreeServer\": true, \"PlusServer\": 5, \"CustomServer\": [\"x:1\"]}",
         {}},
        {"inner whitespace stays, outer whitespace goes",
         "{\"FreeServer\": \"  my host:1 ,\\t,\\u3000b:2\\u3000\"}",
         {"my host:1", "b:2"}},
        {"no lists", "{}", {}},
    };
    for (const ServersCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(settings_path(), c.content);
        EXPECT_EQ(get_all_servers(), c.expected);
    }
}

// Each save rewrites the whole file after reading it, so without the lock two overlapping saves
// would each drop the other's key; a reader must never meet a file that is being written.
TEST_F(SettingsTest, ConcurrentSavesLoseNothingAndReadersSeeWholeFiles) {
    constexpr int writers = 6;
    constexpr int keys_per_writer = 20;
    saveSetting("Anchor", "kept");
    std::atomic<bool> done{false};
    std::atomic<int> broken_reads{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (readSetting("Anchor", "missing") != "kept")
                ++broken_reads;
            if (!ordered_json::accept(read_bytes(settings_path())))
                ++broken_reads;
            ++reads;
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([w] {
            for (int k = 0; k < keys_per_writer; ++k)
                saveSetting("K" + std::to_string(w) + "_" + std::to_string(k), w * 100 + k);
        });
    }
    for (std::thread& t : threads)
        t.join();
    done = true;
    reader.join();

    EXPECT_EQ(broken_reads.load(), 0);
    EXPECT_GT(reads.load(), 0);
    const ordered_json stored = ordered_json::parse(read_bytes(settings_path()));
    ASSERT_EQ(stored.size(), 1u + writers * keys_per_writer);
    for (int w = 0; w < writers; ++w)
        for (int k = 0; k < keys_per_writer; ++k)
            EXPECT_EQ(stored.at("K" + std::to_string(w) + "_" + std::to_string(k)), w * 100 + k);
}

} // namespace
