#include "host/host.h"

#include "config/edge_conf.h"
#include "config/paths.h"

#include "support/ScratchDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

namespace {

using Entries = std::vector<EdgeConf::Entry>;

class EdgeConfTest : public ::testing::Test {
protected:
    EdgeConfTest() {
        std::filesystem::create_directories(dir.path() / "toolkit");
        set_app_base_dir(dir.path().string());
    }
    std::string conf_path() const { return dir.file("toolkit/edge.conf"); }
    void reset(const std::optional<std::string>& content) {
        std::filesystem::remove(conf_path());
        if (content)
            write_bytes(conf_path(), *content);
    }

    ScratchDir dir;
};

struct ReadCase {
    const char* name;
    std::optional<std::string> content;
    Entries expected;
};

TEST_F(EdgeConfTest, ReadsOptionsInFirstAppearanceOrder) {
    const std::vector<ReadCase> cases = {
        {"no file", std::nullopt, {}},
        {"inner spaces kept, outer spaces gone", "-c  my group  \r\n", {{"-c", "my group"}}},
        {"later line wins at the first place", "-l a:1\r\n-E\r\n-l b:2\r\n", {{"-l", "b:2"}, {"-E", ""}}},
        {"option written with = is another option", "-l=host:port\n", {{"-l=host:port", ""}}},
        {"indented # is a comment", "   # -l x\n\n \t \n", {}},
        {"# inside a value belongs to it", "-c abc # note", {{"-c", "abc # note"}}},
        {"CR LF, LF and lone CR all end lines",
         "-a 1\r-b 2\r\n-c 3\n-d",
         {{"-a", "1"}, {"-b", "2"}, {"-c", "3"}, {"-d", ""}}},
        {"tab and full-width space separate",
         "-c\tx y\n\xE3\x80\x80-E\xE3\x80\x80\n-A\xE3\x80\x80v",
         {{"-c", "x y"}, {"-E", ""}, {"-A", "v"}}},
        {"a line that is not UTF-8 is passed over",
         "-l a:1\n-c \xC4\xE3\xBA\xC3\n-E\n",
         {{"-l", "a:1"}, {"-E", ""}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.content);
        EXPECT_EQ(readConf().entries(), c.expected);
        if (c.content)
            EXPECT_EQ(read_bytes(conf_path()), *c.content) << "reading changed the file";
        else
            EXPECT_FALSE(std::filesystem::exists(conf_path())) << "reading created the file";
    }
}

TEST(EdgeConfMap, BareOptionDiffersFromAbsentOne) {
    EdgeConf conf;
    conf.set("-E", "");
    conf.set("-l", "a:1");
    conf.set("-E", "x");
    EXPECT_EQ(conf.entries(), (Entries{{"-E", "x"}, {"-l", "a:1"}}));
    conf.set("-E", "");
    EXPECT_TRUE(conf.contains("-E"));
    EXPECT_EQ(conf.get("-E"), std::optional<std::string>(""));
    EXPECT_FALSE(conf.contains("-a"));
    EXPECT_EQ(conf.get("-a"), std::nullopt);
    EXPECT_EQ(conf.value("-a"), "");
}

struct SetCase {
    const char* name;
    std::optional<std::string> initial;
    std::string option;
    std::optional<std::string> value;
    std::string expected;
};

TEST_F(EdgeConfTest, SetRewritesTheFileLineByLine) {
    const std::vector<SetCase> cases = {
        {"bare option into a missing file", std::nullopt, "-E", "", "-E\r\n"},
        {"removal from a missing file creates it empty", std::nullopt, "-a", std::nullopt, ""},
        {"every line of the option replaced in place", "-l a:1\n# c\n\n-l b:2\n", "-l", "c:3",
         "-l c:3\r\n# c\r\n\r\n-l c:3\r\n"},
        {"removal keeps comments, blanks and other lines", "-a 1\r\n  # -a 2\r\n\r\n-c x\r\n-a 3", "-a",
         std::nullopt, "  # -a 2\r\n\r\n-c x\r\n"},
        {"break added before an appended line", "-c x", "-l", "h:1", "-c x\r\n-l h:1\r\n"},
        {"replaced last line gains its break", "-c x", "-c", "y", "-c y\r\n"},
        {"-l= is not -l", "-l=host:port\n", "-l", "h:1", "-l=host:port\r\n-l h:1\r\n"},
        {"comment naming the option never matches", "  #-l a\n", "-l", "b", "  #-l a\r\n-l b\r\n"},
        {"unchanged lines keep their spaces, breaks become CR LF", "  -r  \r-x 5\n", "-c", "中文组",
         "  -r  \r\n-x 5\r\n-c 中文组\r\n"},
        {"setting an existing value again still rewrites", "-E\n", "-E", "", "-E\r\n"},
        {"option matched by its first token only", "-c old value\n-cx 1\n", "-c", "new",
         "-c new\r\n-cx 1\r\n"},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.initial);
        setConf(c.option, c.value);
        EXPECT_EQ(read_bytes(conf_path()), c.expected);
    }
}

struct RefusalCase {
    const char* name;
    std::string initial;
    std::string option;
    std::optional<std::string> value;
    bool bad_argument; // otherwise a file that must not be overwritten
};

TEST_F(EdgeConfTest, RefusedChangesLeaveTheFileAlone) {
    const std::vector<RefusalCase> cases = {
        {"file is not UTF-8", "-c \xC4\xE3\xBA\xC3\r\n-l a:1\r\n", "-l", "b:2", false},
        {"removal from a file that is not UTF-8", "\xFF-a 1\n", "-a", std::nullopt, false},
        {"LF in the value would add an option", "-l a:1\r\n", "-l", "b:2\n--management-password x", true},
        {"CR in the value", "-l a:1\r\n", "-c", "g\r-a 1", true},
        {"line break in the option", "-l a:1\r\n", "-E\n-f", "", true},
        {"empty option", "-l a:1\r\n", "", "x", true},
        {"option holding white space", "-l a:1\r\n", "-l a:1", "", true},
        {"option that would read as a comment", "-l a:1\r\n", "#x", "1", true},
        {"value that is not UTF-8", "-l a:1\r\n", "-c", "\xC4\xE3", true},
        // edge would read the bytes past its line buffer as an option line of their own.
        {"line of 4001 bytes", "-l a:1\r\n", "-l", "7654" + std::string(3984, ' ') + "-l 6.6.6.6", true},
        {"value past 4096 bytes", "-l a:1\r\n", "-c", std::string(4096, 'g') + "-k secret", true},
        {"bare option of 4001 bytes", "-l a:1\r\n", "-" + std::string(4000, 'x'), "", true},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.initial);
        if (c.bad_argument)
            EXPECT_THROW(setConf(c.option, c.value), std::invalid_argument);
        else
            EXPECT_THROW(setConf(c.option, c.value), std::runtime_error);
        EXPECT_EQ(read_bytes(conf_path()), c.initial);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "toolkit"), {}), 1);
    }
}

TEST_F(EdgeConfTest, LinesUpTo4000BytesAreWrittenWhole) {
    reset(std::nullopt);
    const std::string value = "a:" + std::string(3995, '1');
    ASSERT_EQ(std::string("-l ").size() + value.size(), 4000u);
    setConf("-l", value);
    EXPECT_EQ(readConf().entries(), (Entries{{"-l", value}}));
    EXPECT_THROW(setConf("-l", value + "1"), std::invalid_argument);
    EXPECT_EQ(readConf().entries(), (Entries{{"-l", value}}));
}

TEST_F(EdgeConfTest, SeveralChangesAreWrittenAllOrNone) {
    const std::string initial = "-E\r\n-r\r\n-l a:1\r\n";
    reset(initial);
    const std::vector<ConfChange> refused = {
        {"-r", std::nullopt}, {"-p", "5000"}, {"-c", std::string(4000, 'g')}};
    EXPECT_THROW(setConfAll(refused), std::invalid_argument);
    EXPECT_EQ(read_bytes(conf_path()), initial);

    setConfAll({{"-r", std::nullopt}, {"-p", "5000"}, {"-E", ""}, {"-p", "6000"}});
    EXPECT_EQ(read_bytes(conf_path()), "-E\r\n-l a:1\r\n-p 6000\r\n");
}

TEST(EdgeConfLine, ReadsOneLineAsTheFileDoes) {
    const std::vector<std::pair<std::string, std::optional<EdgeConf::Entry>>> cases = {
        {"  -p  5000 ", EdgeConf::Entry{"-p", "5000"}},
        {"-p\xE3\x80\x80"
         "5000",
         EdgeConf::Entry{"-p", "5000"}},
        {"\xE3\x80\x80-E\xE3\x80\x80", EdgeConf::Entry{"-E", ""}},
        {"-d tap  lan", EdgeConf::Entry{"-d", "tap  lan"}},
        {"  # -p 5000", std::nullopt},
        {"\t ", std::nullopt},
        {"-c \xFF", std::nullopt},
    };
    for (const auto& [line, entry] : cases)
        EXPECT_EQ(parse_conf_line(line), entry) << line;
}

TEST_F(EdgeConfTest, ConnectionFieldsAreReadAndWrittenTogether) {
    struct Case {
        const char* name;
        std::string content;
        ConnectionFields fields;
    };
    const Case cases[] = {
        {"none", "-E\r\n", {"", "", std::nullopt}},
        {"all three", "-l a:1\r\n-c g\r\n-a 10.0.0.5\r\n", {"a:1", "g", "10.0.0.5"}},
        {"a bare address is an assigned one", "-l a:1\r\n-c g\r\n-a\r\n", {"a:1", "g", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.content);
        EXPECT_EQ(connection_fields(readConf()), c.fields);
    }

    reset("-a 10.0.0.5\r\n-E\r\n");
    setConnectionFields({"b:2", "group", std::nullopt});
    EXPECT_EQ(read_bytes(conf_path()), "-E\r\n-l b:2\r\n-c group\r\n");
    const std::string before = read_bytes(conf_path());
    EXPECT_THROW(setConnectionFields({"c:3", std::string(4000, 'g'), "10.0.0.6"}), std::invalid_argument);
    EXPECT_EQ(read_bytes(conf_path()), before);
}

TEST(EdgeConfFields, ManagementPortComesFromTheOptionOrTheDefault) {
    const std::vector<std::pair<std::string, std::uint16_t>> cases = {
        {"5645", 5645},  {"1", 1},        {"65535", 65535}, {"", 5644},      {"0", 5644},
        {"65536", 5644}, {"99999", 5644}, {" 5645", 5644},  {"5645x", 5644}, {"-1", 5644},
    };
    for (const auto& [value, port] : cases)
        EXPECT_EQ(edge_management_port(value), port) << value;

    EdgeConf conf;
    conf.set("-d", "n2n0");
    EXPECT_EQ(management_endpoint(conf).port, default_management_port);
    conf.set("-t", "5650");
    EXPECT_EQ(management_endpoint(conf).port, 5650);
    EXPECT_EQ(management_endpoint(conf).device, "n2n0");
}

EdgeConf conf_of(const Entries& entries) {
    EdgeConf conf;
    for (const auto& [option, value] : entries)
        conf.set(option, value);
    return conf;
}

// The editor deletes only what it showed: an option that entered the file after the editor was
// filled, or one it never shows, must survive the user's save.
TEST(EdgeConfEditor, ChangesDeleteOnlyWhatTheEditorShowed) {
    const EdgeConf on_file = conf_of({{"-l", "a:1"}, {"-E", ""}, {"-p", "5000"}, {"-A3", ""}, {"-z1", ""}});
    const std::set<std::string> shown{"-E", "-p", "-A3"};
    struct Case {
        const char* name;
        std::string text;
        std::vector<ConfChange> changes;
    };
    const Case cases[] = {
        {"unchanged", "-E\n-p 5000\n-A3", {{"-E", ""}, {"-p", "5000"}, {"-A3", ""}}},
        {"emptied", "", {{"-E", std::nullopt}, {"-p", std::nullopt}, {"-A3", std::nullopt}}},
        {"one changed, one added, one gone, a repeat keeps its first place",
         "-p 6000\n\n  # note\n-k key\n-E\n-p 7000",
         {{"-A3", std::nullopt}, {"-p", "7000"}, {"-k", "key"}, {"-E", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editor_changes(on_file, shown, parse_conf_text(c.text)), c.changes);
    }
}

TEST(EdgeConfEditor, ShowsTheUserOptionsOnePerLine) {
    EdgeConf conf = conf_of({{"-I", "0a1b"},
                             {"-c", "g"},
                             {"-E", ""},
                             {"-a", "10.0.0.5"},
                             {"-l", "a:1"},
                             {"-x", "1"},
                             {"-d", "tap  lan"},
                             {"-A3", ""}});
    const std::string foreground = host::edge_foreground_option();
    if (!foreground.empty())
        conf.set(foreground, "");
    const EdgeConf user = user_options(conf);
    EXPECT_EQ(conf_text(user), "-E\n-d tap  lan\n-A3");
    EXPECT_EQ(parse_conf_text(conf_text(user)), user);
}

TEST_F(EdgeConfTest, SetIntoAnUnwritablePlaceThrows) {
    write_bytes(dir.file("blocker"), "x");
    EXPECT_THROW(setConf("-E", "", dir.file("blocker/edge.conf")), std::runtime_error);
}

TEST(RandomUpperNumber, DrawsFromUppercaseLettersAndDigits) {
    const std::regex shape("[A-Z0-9]*");
    for (const int length : {0, 1, 8, 16, 100}) {
        const std::string text = random_upper_number(length);
        EXPECT_EQ(text.size(), static_cast<std::size_t>(length));
        EXPECT_TRUE(std::regex_match(text, shape)) << text;
    }
    EXPECT_EQ(random_upper_number().size(), 16u);
    // 36 symbols over 3600 draws: missing one by chance is about 36 * e^-100.
    const std::string many = random_upper_number(3600);
    EXPECT_EQ(std::set<char>(many.begin(), many.end()).size(), 36u);
    EXPECT_NE(random_upper_number(16), random_upper_number(16));
}

struct SeedCase {
    const char* name;
    std::optional<std::string> initial;
    // "<MC>" stands for the machine code, "<RANDOM>" for eight random letters or digits.
    std::vector<std::string> expected_lines;
};

// Linux edge needs the bare -f to stay in the foreground and has no -x.
TEST_F(EdgeConfTest, SeedingRestoresWhatEdgeNeeds) {
    const std::vector<SeedCase> cases = {
        {"no file", std::nullopt, {"-I <MC>", "-c <RANDOM>", "-f", "-E", "-r"}},
        {"bare -c gets a community in place, -I always rewritten",
         "-c\r\n-I old-description\r\n-l s:1\r\n",
         {"-c <RANDOM>", "-I <MC>", "-l s:1", "-f", "-E", "-r"}},
        {"removed -E comes back at the end",
         "-I x\r\n-c grp\r\n-f\r\n-r\r\n",
         {"-I <MC>", "-c grp", "-f", "-r", "-E"}},
        {"present values are left alone",
         "-x 5\r\n-c g\r\n-E\r\n-r\r\n-f\r\n",
         {"-x 5", "-c g", "-E", "-r", "-f", "-I <MC>"}},
    };
    const std::regex random_community("[A-Z0-9]{8}");
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset(c.initial);
        seedConf();
        const std::string text = read_bytes(conf_path());
        ASSERT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") << text;
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find("\r\n", start);
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        ASSERT_EQ(lines.size(), c.expected_lines.size()) << text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (c.expected_lines[i] == "-c <RANDOM>") {
                EXPECT_EQ(lines[i].substr(0, 3), "-c ");
                EXPECT_TRUE(std::regex_match(lines[i].substr(3), random_community)) << lines[i];
            } else if (c.expected_lines[i] == "-I <MC>") {
                EXPECT_EQ(lines[i], "-I " + host::machine_code());
            } else {
                EXPECT_EQ(lines[i], c.expected_lines[i]);
            }
        }
    }
}

TEST_F(EdgeConfTest, SeedingNeverOverwritesAFileItCannotRead) {
    const std::string foreign = "-c \xC4\xE3\xBA\xC3\r\n";
    reset(foreign);
    EXPECT_NO_THROW(seedConf());
    EXPECT_EQ(read_bytes(conf_path()), foreign);
}

// Without the lock, two read-change-write cycles that overlap each drop the other's option.
TEST_F(EdgeConfTest, ConcurrentChangesLoseNothingAndReadersSeeWholeFiles) {
    constexpr int writers = 6;
    constexpr int options_per_writer = 15;
    setConf("-anchor", "kept");
    std::atomic<bool> done{false};
    std::atomic<int> broken_reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (readConf().value("-anchor") != "kept")
                ++broken_reads;
            const std::string raw = read_bytes(conf_path());
            if (raw.size() < 2 || raw.substr(raw.size() - 2) != "\r\n")
                ++broken_reads;
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([w] {
            for (int k = 0; k < options_per_writer; ++k)
                setConf("-o" + std::to_string(w) + "_" + std::to_string(k), std::to_string(w * 100 + k));
        });
    }
    for (std::thread& t : threads)
        t.join();
    done = true;
    reader.join();

    EXPECT_EQ(broken_reads.load(), 0);
    const EdgeConf conf = readConf();
    ASSERT_EQ(conf.size(), 1u + writers * options_per_writer);
    for (int w = 0; w < writers; ++w)
        for (int k = 0; k < options_per_writer; ++k)
            EXPECT_EQ(conf.value("-o" + std::to_string(w) + "_" + std::to_string(k)),
                      std::to_string(w * 100 + k));
}

} // namespace
