#include "servers/ServerListFetch.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseServerList, ReadsArraysOfServerAndPort) {
    struct Case {
        const char* body;
        ServerListParse status;
        QStringList servers;
    };
    const Case cases[] = {
        {R"([{"server": "a.example", "port": 7777}, {"server": "10.0.0.1", "port": "8000"}])",
         ServerListParse::Ok,
         {"a.example:7777", "10.0.0.1:8000"}},
        {R"([{"server": "a", "port": 1, "note": true}])", ServerListParse::Ok, {"a:1"}},
        {R"([{"port": 2, "server": "b"}, {"server": "a", "port": 1}])", ServerListParse::Ok, {"b:2", "a:1"}},
        {R"([{"server": "a", "port": 7.5}])", ServerListParse::Ok, {"a:7.5"}},
        {"[]", ServerListParse::Ok, {}},
        {"{}", ServerListParse::Ok, {}},
        {"", ServerListParse::Ok, {}},
        {" \r\n ", ServerListParse::Ok, {}},
        {R"([{"server": "a"}])", ServerListParse::WrongShape, {}},
        {R"([{"server": "a", "port": 1}, {"port": 1}])", ServerListParse::WrongShape, {}},
        {R"([{"server": "a", "port": null}])", ServerListParse::WrongShape, {}},
        {R"([{"server": ["a"], "port": 1}])", ServerListParse::WrongShape, {}},
        {R"(["a:1"])", ServerListParse::WrongShape, {}},
        {R"({"server": "a", "port": 1})", ServerListParse::WrongShape, {}},
        {R"("a:1")", ServerListParse::WrongShape, {}},
        {"5", ServerListParse::WrongShape, {}},
        {"null", ServerListParse::WrongShape, {}},
        {"<html><body>502</body></html>", ServerListParse::NotJson, {}},
        {R"([{"server": "a", "port": 1},)", ServerListParse::NotJson, {}},
        {"passwrong", ServerListParse::NotJson, {}},
        {R"([{"server": "a", "port": 1e400}])", ServerListParse::NotJson, {}},
    };
    for (const Case& c : cases) {
        const ParsedServerList parsed = parse_server_list(c.body);
        EXPECT_EQ(parsed.status, c.status) << c.body;
        EXPECT_EQ(parsed.servers, c.servers) << c.body;
        EXPECT_EQ(parsed.error.empty(), c.status == ServerListParse::Ok) << c.body;
    }
}

TEST(ParseServerList, RefusesWhatCouldHarmTheParameterFileOrTheStack) {
    const QByteArray deep = QByteArray(257, '[') + QByteArray(257, ']');
    EXPECT_EQ(parse_server_list(deep).status, ServerListParse::NotJson);
    const QByteArray nested_entry =
        R"([{"server": "a", "port": 1, "x": )" + QByteArray(254, '[') + QByteArray(254, ']') + "}]";
    EXPECT_EQ(parse_server_list(nested_entry).servers, QStringList{"a:1"});

    // "-l", a space and "server:port": 4000 bytes fit, one more would spill into a second line.
    const QByteArray fits = "a:" + QByteArray(3995, '1');
    const QByteArray spills = fits + "1";
    const ParsedServerList parsed =
        parse_server_list(R"([{"server": "a", "port": ")" + fits.mid(2) + R"("}, {"server": "a", "port": ")" +
                          spills.mid(2) + R"("}, {"server": "b", "port": 2}])");
    EXPECT_EQ(parsed.status, ServerListParse::Ok);
    EXPECT_EQ(parsed.servers, (QStringList{QString::fromLatin1(fits), "b:2"}));
    EXPECT_EQ(parsed.refused, 1);
}

TEST(FreePassword, DigitsOnlyFourToEightAfterTrimming) {
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"0123", "0123"},
        {"  0123\t", "0123"},
        {"12345678", "12345678"},
        {"123", std::nullopt},
        {"123456789", std::nullopt},
        {"12a4", std::nullopt},
        {"12 34", std::nullopt},
        {"", std::nullopt},
        {"    ", std::nullopt},
        {"-123", std::nullopt},
        {QString::fromUtf8("１２３４"), std::nullopt},
        {QString::fromUtf8("١٢٣٤"), std::nullopt},
        {"12/34", std::nullopt},
    };
    for (const auto& [typed, accepted] : cases)
        EXPECT_EQ(accepted_free_password(typed), accepted) << typed.toStdString();
}

TEST(CustomServers, EveryLineHoldsExactlyOneColon) {
    struct Case {
        const char* text;
        bool valid;
        const char* stored;
    };
    const Case cases[] = {
        {"a.example:7777\n10.0.0.1:8000", true, "a.example:7777,10.0.0.1:8000"},
        {"\n  a.example:7777\n", true, "a.example:7777"},
        {" a :1\nb: 2", true, "a :1,b: 2"},
        {"a:1\r\nb:2", true, "a:1,b:2"},
        {"a,b:1", true, "a,b:1"},
        {"", true, ""},
        {" \n \n", true, ""},
        {"a:1\n\nb:2", false, nullptr},
        {"a:1\n \nb:2", false, nullptr},
        {"a.example", false, nullptr},
        {"[::1]:7777", false, nullptr},
        {"a:1:2", false, nullptr},
        {"a:1,b:2", false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(custom_servers_valid(c.text), c.valid) << c.text;
        if (c.stored) {
            EXPECT_EQ(custom_servers_value(c.text), c.stored) << c.text;
        }
    }
}

} // namespace
