#include "host/host.h"

#include "config/settings.h"
#include "service/DeviceRecord.h"

#include "openssl_cli.h"
#include "support/TempRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const DeviceRecord known_record{
    {"uuid", "0a1b2c3d4e5f"},
    {"os", "Windows-10-10.0.19045-SP0"},
    {"arch", "AMD64"},
    {"app_version", "1.0"},
    {"screen", "1920x1080"},
    {"scaling", "125.0%"},
    {"sub", "%"},
};

TEST(DeviceRecordJson, WritesOneLineWithSpacedSeparatorsInFieldOrder) {
    EXPECT_EQ(device_record_json(known_record),
              R"({"uuid": "0a1b2c3d4e5f", "os": "Windows-10-10.0.19045-SP0", "arch": "AMD64", )"
              R"("app_version": "1.0", "screen": "1920x1080", "scaling": "125.0%", "sub": "%"})");
}

TEST(DeviceRecordJson, EscapesQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string value;
        std::string written;
    };
    const Case cases[] = {
        {"a\"b", R"("a\"b")"},
        {"C:\\dir", R"("C:\\dir")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x7f", "\"\x7f\""},
        {"/", "\"/\""},
        {"订阅 ü", "\"订阅 ü\""},
        {"https://sub.example/a?b=c%", "\"https://sub.example/a?b=c%\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device_record_json({{"sub", c.value}}), "{\"sub\": " + c.written + "}") << c.written;
}

TEST(FormatScaling, ShortestDecimalWithAFractionDigit) {
    const std::pair<double, std::string> cases[] = {
        {100.0, "100.0%"}, {125.0, "125.0%"},   {114.58, "114.58%"},
        {150, "150.0%"},   {103.12, "103.12%"}, {0.1 + 0.2, "0.30000000000000004%"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(format_scaling(value), text);
    EXPECT_THROW(format_scaling(std::numeric_limits<double>::quiet_NaN()), std::runtime_error);
    EXPECT_THROW(format_scaling(INFINITY), std::runtime_error);
}

TEST(EncryptInfo, AgreesWithTheOpensslTool) {
    const DeviceRecord records[] = {
        known_record,
        {{"uuid", "ffffffffffff"}, {"sub", "https://订阅.example/\"x\"\n%"}},
    };
    for (const DeviceRecord& record : records) {
        const QByteArray ours = encrypt_info(record).toLatin1();
        const QByteArray plain = QByteArray::fromStdString(device_record_json(record));
        EXPECT_EQ(std::optional(ours), openssl_encrypt(plain));
        EXPECT_EQ(openssl_decrypt(ours), std::optional(plain));
    }
}

TEST(EncryptInfo, PadsToWholeBlocksWithAFullBlockForExactMultiples) {
    struct Case {
        std::size_t json_bytes;
        qsizetype cipher_bytes;
        qsizetype base64_chars;
        char pad;
    };
    const Case cases[] = {{95, 96, 128, 1}, {96, 112, 152, 16}, {97, 112, 152, 15}, {16, 32, 44, 16}};
    // {"uuid": ""} is 12 bytes; the value fills the rest.
    for (const Case& c : cases) {
        const DeviceRecord record{{"uuid", std::string(c.json_bytes - 12, 'a')}};
        const std::string json = device_record_json(record);
        ASSERT_EQ(json.size(), c.json_bytes);

        const QByteArray base64 = encrypt_info(record).toLatin1();
        EXPECT_EQ(base64.size(), c.base64_chars);
        EXPECT_EQ(QByteArray::fromBase64(base64).size(), c.cipher_bytes);
        const auto padded = openssl_decrypt(base64, true);
        ASSERT_TRUE(padded);
        EXPECT_EQ(*padded, QByteArray::fromStdString(json) + QByteArray(c.pad, c.pad));
    }
}

class GetInfo : public testing::Test {
protected:
    void SetUp() override {
        host::set_screen_dpi(120);
        set_primary_screen_size(1920, 1080);
    }
    TempRuntime runtime;
};

TEST_F(GetInfo, GathersTheSevenFieldsInOrder) {
    const DeviceRecord record = getInfo();
    const std::vector<std::string> names{"uuid", "os", "arch", "app_version", "screen", "scaling", "sub"};
    ASSERT_EQ(record.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(record[i].first, names[i]);

    EXPECT_EQ(record[0].second, host::machine_code());
    EXPECT_EQ(record[0].second.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(record[0].second.size(), 12u);
    EXPECT_EQ(record[1].second, host::os_description());
    EXPECT_EQ(record[2].second, host::machine_arch_name());
    EXPECT_EQ(record[3].second, "1.0");
    EXPECT_EQ(record[4].second, "1920x1080");
    EXPECT_EQ(record[5].second, "125.0%");
    EXPECT_EQ(record[6].second, "%");
}

TEST_F(GetInfo, FollowsTheStoredLinkAndScreen) {
    saveSetting("SubLink", "https://sub.example/list?id=7");
    host::set_screen_dpi(144);
    set_primary_screen_size(2560, 1440);
    const DeviceRecord record = getInfo();
    EXPECT_EQ(record[4].second, "2560x1440");
    EXPECT_EQ(record[5].second, "150.0%");
    EXPECT_EQ(record[6].second, "https://sub.example/list?id=7%");
}

TEST_F(GetInfo, FailsWhenTheStoredLinkIsNotText) {
    saveSetting("SubLink", true);
    EXPECT_THROW(getInfo(), std::runtime_error);
}

} // namespace
