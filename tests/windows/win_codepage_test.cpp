// Decoding with the system's ANSI code page. The test runs with a Chinese locale (see
// CMakeLists.txt), where Windows uses code page 936 (GBK), as edge's output on such a system is.
#include "host/host.h"

#include "windows/WinTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

const std::string replacement = "\xEF\xBF\xBD";
const std::string zhong_wen = "\xE4\xB8\xAD\xE6\x96\x87"; // 中文

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

TEST(DecodeSystemCodepage, GbkWithReplacementCharacters) {
    if (!wintest::may_disturb_this_machine())
        GTEST_SKIP() << "expects the Chinese code page; set LANVOY_WINDOWS_INTRUSIVE_TESTS=1 to run it here";
    ASSERT_EQ(GetACP(), 936u) << "the test needs the Chinese code page; check its locale setting";
    const std::vector<DecodeCase> cases = {
        {"empty", "", ""},
        {"ASCII", "plain text 123", "plain text 123"},
        {"double-byte characters", "\xD6\xD0\xCE\xC4", zhong_wen},
        {"mixed",
         "a\xD6\xD0"
         "b\xCE\xC4"
         "c",
         "a\xE4\xB8\xAD"
         "b\xE6\x96\x87"
         "c"},
        {"byte the code page does not map", "x\xFFy", "x" + replacement + "y"},
        {"lead byte at the end", "ok\xD6", "ok" + replacement},
        {"lead byte before a byte that cannot follow it", "\xD6 \xD6\xD0\xCE\xC4",
         replacement + " " + zhong_wen},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(host::decode_system_codepage(c.bytes), c.text) << c.name;
}

TEST(DecodeSystemCodepage, EdgeOutputOfAChineseWindows) {
    const std::string bytes =
        wintest::read_file(wintest::fixture_path("unable-to-set-device-windows-gbk.txt"));
    const std::string text = host::decode_system_codepage(bytes);
    EXPECT_NE(text.find("[ifName=\xE6\x9C\xAC\xE5\x9C\xB0\xE8\xBF\x9E\xE6\x8E\xA5]"),
              std::string::npos); // 本地连接
    EXPECT_EQ(text.find(replacement), std::string::npos);
}

} // namespace
