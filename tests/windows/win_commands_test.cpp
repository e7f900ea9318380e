// The command shell: argument quoting, exit status, output clean-up, ComSpec, hidden starts.
#include "host/host.h"
#include "host/windows_util.h"

#include "windows/WinTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name_(name) {
        wchar_t buffer[32768];
        const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
        if (length > 0 && length < 32768)
            old_ = std::wstring(buffer, length);
        SetEnvironmentVariableW(name, value);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const wchar_t* name_;
    std::optional<std::wstring> old_;
};

struct JoinCase {
    std::vector<std::string> args;
    std::string line;
};

TEST(JoinCommandLine, FollowsTheProgramArgumentRules) {
    const std::vector<JoinCase> cases = {
        {{"plain", "two"}, "plain two"},
        {{"with space"}, "\"with space\""},
        {{"tab\there"}, "\"tab\there\""},
        {{""}, "\"\""},
        {{"a", "", "b"}, "a \"\" b"},
        {{"say \"hi\""}, "\"say \\\"hi\\\"\""},
        {{"quote\"inside"}, "quote\\\"inside"},
        {{"back\\slash"}, "back\\slash"},
        {{"back\\\\\"quote"}, "back\\\\\\\\\\\"quote"},
        {{"trailing\\"}, "trailing\\"},
        {{"space trailing\\"}, "\"space trailing\\\\\""},
        {{"C:\\Program Files\\edge.exe", "--help"}, "\"C:\\Program Files\\edge.exe\" --help"},
        // Characters the command shell would act on stay inside quotation marks.
        {{"D:\\Games&Tools\\edge.exe"}, "\"D:\\Games&Tools\\edge.exe\""},
        {{"a|b", "c>d", "e<f", "g^h", "(i)"}, "\"a|b\" \"c>d\" \"e<f\" \"g^h\" \"(i)\""},
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(host::join_command_line(c.args), c.line) << c.line;
}

TEST(RunCommand, ArgumentsSurviveTheShellAndTheChildsParsing) {
    wintest::TempDir dir;
    // The program's own path needs quoting as much as its arguments do.
    const std::string folder = dir.file("with space & more");
    ASSERT_TRUE(CreateDirectoryW(host::win::widen(folder).c_str(), nullptr));
    const std::string child = folder + "\\child.exe";
    ASSERT_TRUE(
        CopyFileW(host::win::widen(wintest::child_path()).c_str(), host::win::widen(child).c_str(), FALSE));

    const std::vector<std::string> args = {"plain",      "with space",           "back\\slash",
                                           "trailing\\", "space and trailing\\", "",
                                           "a&b",        "(x) | y ^ z < w > v",  "\xE4\xB8\xAD\xE6\x96\x87"};
    std::vector<std::string> command = {child, "args"};
    command.insert(command.end(), args.begin(), args.end());
    std::string expected;
    for (const std::string& arg : args)
        expected += (expected.empty() ? "<" : "\n<") + arg + ">";

    const std::optional<std::string> output = host::run_command(command);
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, expected);
}

// cmd.exe expands %NAME% inside quotation marks too, and a quotation mark inside an argument ends
// its quoting: such arguments are refused rather than passed changed.
TEST(RunCommand, ArgumentsTheShellWouldChangeAreRefused) {
    wintest::TempDir dir;
    const std::string marker = dir.file("marker");
    for (const std::string& arg :
         std::vector<std::string>{"%PATH%", "100%", "quote\"inside", "\"& touch " + marker}) {
        EXPECT_EQ(host::run_command({wintest::child_path(), "args", arg}), std::nullopt) << arg;
        EXPECT_FALSE(host::start_hidden(wintest::child_path(), {"touch", marker, "args", arg})) << arg;
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(wintest::file_exists(marker));
}

// A command the user set to run at every start of cmd.exe must not add to the output.
TEST(RunCommand, TheShellsAutoRunIsSkipped) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Command Processor", 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    wchar_t old[1024];
    DWORD old_size = sizeof(old);
    const bool had_value = RegQueryValueExW(key, L"AutoRun", nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                                            &old_size) == ERROR_SUCCESS;
    const wchar_t autorun[] = L"echo from autorun";
    RegSetValueExW(key, L"AutoRun", 0, REG_SZ, reinterpret_cast<const BYTE*>(autorun), sizeof(autorun));

    const std::optional<std::string> output = host::run_command(std::string("echo hello"));

    if (had_value)
        RegSetValueExW(key, L"AutoRun", 0, REG_SZ, reinterpret_cast<const BYTE*>(old), old_size);
    else
        RegDeleteValueW(key, L"AutoRun");
    RegCloseKey(key);
    EXPECT_EQ(output, std::optional<std::string>("hello"));
}

struct StatusCase {
    const char* name;
    std::vector<std::string> script;
    std::optional<std::string> output;
};

TEST(RunCommand, ExitStatusAndOutputRules) {
    const std::vector<StatusCase> cases = {
        {"output and status 0", {"out", "hello\\r\\n", "exit", "0"}, "hello"},
        {"output and status 1", {"out", "hello\\r\\n", "exit", "1"}, std::nullopt},
        {"nothing at all", {}, ""},
        {"standard error only, status 0", {"err", "problem\\n", "exit", "0"}, ""},
        {"standard error only, status 1", {"err", "problem\\n", "exit", "1"}, std::nullopt},
        {"both streams", {"out", "kept\\n", "err", "dropped\\n", "out", "kept too\\n"}, "kept\nkept too"},
        {"CR LF, lone CR, trailing blank lines",
         {"out", "a\\r\\nb\\rc\\r\\n\\r\\n\\r\\n  \\r\\n"},
         "a\nb\nc"},
        {"surrounding white space", {"out", " \\t padded text \\n\\n"}, "padded text"},
        {"invalid UTF-8 dropped", {"out", "ok\\xff\\xfe!\\xc3"}, "ok!"},
        {"UTF-8 kept", {"out", "\\xe4\\xb8\\xad\\xe6\\x96\\x87\\r\\n"}, "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const StatusCase& c : cases) {
        std::vector<std::string> command = {wintest::child_path()};
        command.insert(command.end(), c.script.begin(), c.script.end());
        EXPECT_EQ(host::run_command(command), c.output) << c.name;
    }
}

TEST(RunCommand, CommandLineTextGoesThroughTheShell) {
    EXPECT_EQ(host::run_command(std::string("echo one& echo two")), std::optional<std::string>("one\ntwo"));
    EXPECT_EQ(host::run_command(std::string("exit /b 2")), std::nullopt);
}

TEST(RunCommand, UsesTheShellNamedByComSpec) {
    {
        ScopedEnvironment missing(L"ComSpec", L"C:\\nowhere\\cmd.exe");
        EXPECT_EQ(host::run_command(std::string("echo hello")), std::nullopt);
    }
    {
        ScopedEnvironment unset(L"ComSpec", nullptr);
        EXPECT_EQ(host::run_command(std::string("echo hello")), std::optional<std::string>("hello"));
    }
}

TEST(StartHidden, StartsWithoutWaitingAndReportsAShellThatCannotStart) {
    wintest::TempDir dir;
    const std::string marker = dir.file("started marker");
    EXPECT_TRUE(host::start_hidden(wintest::child_path(), {"sleep", "4000", "touch", marker}));
    EXPECT_FALSE(wintest::file_exists(marker)) << "start_hidden waited for the program";
    EXPECT_TRUE(wintest::wait_until([&] { return wintest::file_exists(marker); }, 15s));

    // The shell starts, but the program does not: missing, or ending at once with a failure.
    EXPECT_FALSE(host::start_hidden(dir.file("missing.exe"), {"run"}));
    EXPECT_FALSE(host::start_hidden(wintest::child_path(), {"exit", "3"}));
    // One that ends at once without failure has started.
    EXPECT_TRUE(host::start_hidden(wintest::child_path(), {"exit", "0"}));

    ScopedEnvironment missing(L"ComSpec", L"C:\\nowhere\\cmd.exe");
    EXPECT_FALSE(host::start_hidden(wintest::child_path(), {"touch", dir.file("never")}));
}

} // namespace
