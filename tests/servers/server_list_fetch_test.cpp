#include "util/Config.h"

#include "config/settings.h"
#include "service/HttpClient.h"
#include "service/ServiceAddress.h"

#include "servers/ServerListFetch.h"

#include "support/QtPrinters.h"
#include "support/TempRuntime.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <memory>

namespace {

using Answer = TestHttpServer::Answer;

const QByteArray free_path = QUrl(QString::fromUtf8(CONFIG::FREE_SERVER_URL.data(),
                                                    static_cast<qsizetype>(CONFIG::FREE_SERVER_URL.size())))
                                 .path()
                                 .toUtf8();

const QByteArray two_servers =
    R"([{"server": "s1.example", "port": 7654}, {"server": "s2.example", "port": "7655"}])";
const QByteArray html_error = "<html><body><h1>500 Internal Server Error</h1></body></html>";

std::string stored(const char* key) {
    return readSetting(key, nullptr).dump();
}

FetchOutcome capturing(std::string& out, const std::function<FetchOutcome()>& fetch) {
    testing::internal::CaptureStdout();
    FetchOutcome outcome = fetch();
    out = testing::internal::GetCapturedStdout();
    return outcome;
}

class ServerListFetch : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<TestHttpServer>();
        plain = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Http);
        trust_ca_certificate(server->ca_certificate());
    }
    static void TearDownTestSuite() {
        server.reset();
        plain.reset();
    }
    void SetUp() override { set_service_base_url(server->base_url()); }

    static std::unique_ptr<TestHttpServer> server;
    static std::unique_ptr<TestHttpServer> plain;
    TempRuntime runtime;
};

std::unique_ptr<TestHttpServer> ServerListFetch::server;
std::unique_ptr<TestHttpServer> ServerListFetch::plain;

TEST_F(ServerListFetch, FreeListOutcomesAndWhatIsStored) {
    struct Case {
        const char* name;
        Answer answer;
        const char* message;
        bool success;
        const char* stored; // FreeServer afterwards, as JSON
        bool diagnostic;
    };
    const Case cases[] = {
        {"two servers", {200, two_servers}, "获取成功", true, R"("s1.example:7654,s2.example:7655")", false},
        {"empty array", {200, "[]"}, "获取成功", true, R"("")", false},
        {"status not examined",
         {404, two_servers},
         "获取成功",
         true,
         R"("s1.example:7654,s2.example:7655")",
         false},
        {"object without port",
         {200, R"([{"server": "s1.example"}])"},
         "请求出错",
         false,
         R"("old:1")",
         true},
        {"wrong password", {200, " \r\npasswrong\n "}, "密码错误", false, R"("old:1")", false},
        {"error page", {500, html_error, "text/html"}, "数据解析失败", false, R"("old:1")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveSetting("FreeServer", "old:1");
        server->answer(free_path + "0123", c.answer);
        std::string out;
        const FetchOutcome outcome = capturing(out, [] { return fetch_free_servers(" 0123 "); });
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_EQ(stored("FreeServer"), c.stored);
        EXPECT_EQ(outcome.servers.has_value(), c.success);
        if (outcome.servers) {
            EXPECT_EQ(outcome.servers->join(',').toStdString(),
                      nlohmann::json::parse(c.stored).get<std::string>());
        }
        EXPECT_EQ(!out.empty(), c.diagnostic) << out;
    }
    EXPECT_EQ(server->requests().back().path, free_path + "0123");
}

TEST_F(ServerListFetch, FreeListRefusesABadPasswordWithoutAsking) {
    const std::size_t before = server->requests().size();
    for (const char* password : {"123", "123456789", "12a4", "", "../x"}) {
        const FetchOutcome outcome = fetch_free_servers(password);
        EXPECT_TRUE(outcome.message.isEmpty()) << password;
        EXPECT_FALSE(outcome.success);
    }
    EXPECT_EQ(server->requests().size(), before);
    EXPECT_EQ(stored("FreeServer"), "null");
}

TEST_F(ServerListFetch, SubscriptionOutcomesAndWhatIsStored) {
    struct Case {
        const char* name;
        Answer answer;
        const char* message;
        bool success;
        const char* stored; // PlusServer afterwards, as JSON
    };
    const Case cases[] = {
        {"two servers",
         {200, two_servers},
         "获取到 2 台服务器",
         true,
         R"("s1.example:7654,s2.example:7655")"},
        {"empty array", {200, "[]"}, "获取到 0 台服务器", true, R"("")"},
        {"status not examined", {500, "[]"}, "获取到 0 台服务器", true, R"("")"},
        {"no valid subscription", {200, "\n notfound \t"}, "订阅链接无效", false, R"("old:1")"},
        {"error page", {500, html_error, "text/html"}, "数据解析出错", false, R"("old:1")"},
        {"object without port", {200, R"([{"server": "s1.example"}])"}, "请求出错", false, R"("old:1")"},
        {"not an array", {200, R"({"server": "s1.example", "port": 1})"}, "请求出错", false, R"("old:1")"},
        {"number beyond the floating-point range",
         {200, R"([{"server": "s1.example", "port": 1e400}])"},
         "数据解析出错",
         false,
         R"("old:1")"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveSetting("PlusServer", "old:1");
        const QByteArray path = "/sub/" + QByteArray::number(++n);
        server->answer(path, c.answer);
        const QString link = server->base_url() + path;
        std::string out;
        const FetchOutcome outcome = capturing(out, [&] { return fetch_plus_servers("  " + link + "\n"); });
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_EQ(stored("PlusServer"), c.stored);
        EXPECT_EQ(readSetting("SubLink"), link.toStdString());
        EXPECT_EQ(out, "");
    }
}

// Past edge's line buffer the rest of a "-l" line would be read as options of the list author's
// choosing; such an entry never reaches the stored list.
TEST_F(ServerListFetch, SubscriptionEntryTooLongForEdgeIsLeftOut) {
    const QByteArray hostile = R"([{"server": "127.0.0.1", "port": "7654)" + QByteArray(4078, ' ') +
                               R"(-l 6.6.6.6:666"}, {"server": "s1.example", "port": 7654}])";
    server->answer("/sub/hostile", {200, hostile});
    std::string out;
    const FetchOutcome outcome =
        capturing(out, [&] { return fetch_plus_servers(server->base_url() + "/sub/hostile"); });
    EXPECT_EQ(outcome.message, "获取到 1 台服务器");
    EXPECT_EQ(stored("PlusServer"), R"("s1.example:7654")");
    EXPECT_NE(out.find("PlusServer: 1 server entries"), std::string::npos) << out;
}

TEST_F(ServerListFetch, SubscriptionOverPlainHttp) {
    plain->answer("/list", {200, two_servers});
    const FetchOutcome outcome = fetch_plus_servers(plain->base_url() + "/list");
    EXPECT_EQ(outcome.message, "获取到 2 台服务器");
    EXPECT_EQ(stored("PlusServer"), R"("s1.example:7654,s2.example:7655")");
}

TEST_F(ServerListFetch, SubscriptionOpensNothingButHttpAndHttps) {
    const std::string list_file = runtime.file("list.json");
    QFile file(QString::fromStdString(list_file));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(two_servers);
    file.close();

    const QString links[] = {
        QUrl::fromLocalFile(QString::fromStdString(list_file)).toString(),
        "data:application/json," + QString::fromUtf8(QUrl::toPercentEncoding(two_servers)),
        "qrc:/list.json",
        "ftp://127.0.0.1/list.json",
        "FILE://" + QString::fromStdString(list_file),
        "127.0.0.1/list",
    };
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        saveSetting("PlusServer", "old:1");
        const FetchOutcome outcome = fetch_plus_servers(link);
        EXPECT_EQ(outcome.message, "请求出错");
        EXPECT_FALSE(outcome.success);
        EXPECT_EQ(stored("PlusServer"), R"("old:1")");
        EXPECT_EQ(readSetting("SubLink"), link.toStdString());
    }
}

TEST_F(ServerListFetch, SubscriptionAnswerOfUnboundedSizeIsRefused) {
    // A valid list padded with white space beyond any real list's size.
    plain->answer("/huge", {200, QByteArray(17 * 1024 * 1024, ' ') + two_servers});
    const FetchOutcome outcome = fetch_plus_servers(plain->base_url() + "/huge");
    EXPECT_EQ(outcome.message, "请求出错");
    EXPECT_EQ(stored("PlusServer"), "null");
}

TEST_F(ServerListFetch, EmptyLinkIsRefusedWithoutStoring) {
    const FetchOutcome outcome = fetch_plus_servers(" \t ");
    EXPECT_EQ(outcome.message, "请输入订阅链接");
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(stored("SubLink"), "null");
}

TEST_F(ServerListFetch, BothFetchesGiveUpWhenNoAnswerComes) {
    const Answer silent{200, "[]", "application/json", {}, 0, true};
    server->answer(free_path + "4321", silent);
    server->answer("/sub/silent", silent);
    std::string free_diagnostic;
    const std::function<FetchOutcome()> fetches[] = {
        [&] { return capturing(free_diagnostic, [] { return fetch_free_servers("4321"); }); },
        [] { return fetch_plus_servers(server->base_url() + "/sub/silent"); },
    };
    set_http_progress_timeout(std::chrono::milliseconds(300));
    for (const auto& fetch : fetches) {
        QElapsedTimer clock;
        clock.start();
        const FetchOutcome outcome = fetch();
        EXPECT_EQ(outcome.message, "请求出错");
        EXPECT_LT(clock.elapsed(), 9000);
    }
    set_http_progress_timeout(default_http_progress_timeout);
    EXPECT_EQ(stored("FreeServer"), "null");
    EXPECT_EQ(stored("PlusServer"), "null");
    // The error quotes the address, which carries the password: it must not reach the output.
    EXPECT_NE(free_diagnostic.find("***"), std::string::npos) << free_diagnostic;
    EXPECT_EQ(free_diagnostic.find("4321"), std::string::npos) << free_diagnostic;
}

} // namespace
