#include "util/Config.h"

#include "host/host.h"

#include "config/settings.h"
#include "service/DeviceRecord.h"
#include "service/HttpClient.h"
#include "service/ServiceAddress.h"
#include "service/UpdateClient.h"

#include "openssl_cli.h"
#include "support/QtPrinters.h"
#include "support/TempRuntime.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QUrl>

#include <memory>
#include <thread>

namespace {

using Json = nlohmann::ordered_json;
using Answer = TestHttpServer::Answer;

QByteArray path_of(std::string_view config_address) {
    return QUrl(QString::fromUtf8(config_address.data(), static_cast<qsizetype>(config_address.size())))
        .path()
        .toUtf8();
}

const QByteArray update_path = path_of(CONFIG::CHECK_UPDATE_URL);
const QByteArray notice_path = path_of(CONFIG::CHECK_NOTICE_URL);

// Runs a check while capturing standard output, where its diagnostic line goes.
template <typename Check> std::pair<std::optional<ServiceRecord>, std::string> run_capturing(Check check) {
    testing::internal::CaptureStdout();
    auto result = check();
    return {result, testing::internal::GetCapturedStdout()};
}

class ServiceClient : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<TestHttpServer>();
        trust_ca_certificate(server->ca_certificate());
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        set_service_base_url(server->base_url());
        host::set_screen_dpi(96);
        set_primary_screen_size(1280, 720);
    }

    static std::unique_ptr<TestHttpServer> server;
    TempRuntime runtime;
};

std::unique_ptr<TestHttpServer> ServiceClient::server;

TEST_F(ServiceClient, VersionAnswersTable) {
    struct Case {
        const char* name;
        Answer answer;
        const char* offer; // expected record, nullptr for no offer
        const char* diagnostic;
    };
    const Case cases[] = {
        {"empty array", {200, "[]"}, nullptr, "更新出错 JSON 结构异常\n"},
        {"array with the running version", {200, R"([{"ver": "1.0", "content": "same"}])"}, nullptr, ""},
        {"object with the running version", {200, R"({"ver": "1.0"})"}, nullptr, ""},
        {"older version",
         {200, R"({"ver": "0.9", "content": "notes", "url": "https://dl"})"},
         R"({"ver": "0.9", "content": "notes", "url": "https://dl"})",
         ""},
        {"empty object", {200, "{}"}, "{}", ""},
        {"version as a number", {200, R"({"ver": 1.0})"}, R"({"ver": 1.0})", ""},
        {"first of several", {200, R"([{"ver": "2.0"}, {"ver": "1.0"}])"}, R"({"ver": "2.0"})", ""},
        {"array of text", {200, R"(["2.0"])"}, nullptr, "更新出错 JSON 结构异常\n"},
        {"bare text", {200, R"("2.0")"}, nullptr, "更新出错 JSON 结构异常\n"},
        {"not JSON", {200, "<html>busy</html>"}, nullptr, "更新出错 "},
        {"status 500", {500, R"({"ver": "2.0"})"}, nullptr, "更新出错 HTTP status 500\n"},
        {"status 404", {404, R"({"ver": "2.0"})"}, nullptr, "更新出错 HTTP status 404\n"},
        {"slow but in time",
         {200, R"({"ver": "2.1"})", "application/json", {}, 1500},
         R"({"ver": "2.1"})",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->answer(update_path, c.answer);
        const auto [offer, out] = run_capturing(check_update);
        if (c.offer) {
            ASSERT_TRUE(offer);
            EXPECT_EQ(offer->json, ServiceRecord::parse(c.offer).json);
        } else {
            EXPECT_FALSE(offer);
        }
        EXPECT_EQ(out.substr(0, std::string(c.diagnostic).size()), c.diagnostic);
        EXPECT_EQ(out.empty(), std::string(c.diagnostic).empty());
    }
}

TEST_F(ServiceClient, VersionCheckFollowsRedirects) {
    server->answer(update_path, {302, "", "text/plain", {{"Location", "/moved/version"}}});
    server->answer("/moved/version", {200, R"({"ver": "3.0"})"});
    const auto offer = check_update();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->json.at("ver"), "3.0");
}

TEST_F(ServiceClient, ChecksRunOnAWorkerThread) {
    server->answer(update_path, {200, R"({"ver": "4.0"})"});
    server->answer(notice_path, {200, R"({"ver": "4"})"});
    std::optional<ServiceRecord> offer;
    std::optional<ServiceRecord> notice;
    std::thread worker([&] {
        offer = check_update();
        notice = check_notice();
    });
    worker.join();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->json.at("ver"), "4.0");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->json.at("ver"), "4");
}

TEST_F(ServiceClient, VersionCheckGivesUpWhenNoAnswerComes) {
    server->answer(update_path, {200, "{}", "application/json", {}, 0, true});
    set_http_progress_timeout(std::chrono::milliseconds(300));
    QElapsedTimer clock;
    clock.start();
    const auto [offer, out] = run_capturing(check_update);
    set_http_progress_timeout(default_http_progress_timeout);
    EXPECT_FALSE(offer);
    EXPECT_LT(clock.elapsed(), 9000);
    EXPECT_EQ(out.rfind("更新出错 no progress within 300 ms", 0), 0u) << out;
}

TEST_F(ServiceClient, VersionCheckRefusesAnUntrustedCertificate) {
    TestHttpServer stranger;
    stranger.answer(update_path, {200, R"({"ver": "6.6"})"});
    set_service_base_url(stranger.base_url());
    const auto [offer, out] = run_capturing(check_update);
    EXPECT_FALSE(offer);
    EXPECT_EQ(out.rfind("更新出错 ", 0), 0u);
    EXPECT_EQ(stranger.requests().size(), 0u);
}

TEST_F(ServiceClient, NoticeComparedWithTheStoredNoticeAsJsonValues) {
    struct Case {
        std::optional<Json> notice;
        Answer answer;
        bool shown;
    };
    const Case cases[] = {
        {std::nullopt, {200, R"({"ver": 7, "content": "hello"})"}, true},
        {Json(7), {200, R"({"ver": 7, "content": "hello"})"}, false},
        {Json(7.0), {200, R"({"ver": 7, "content": "hello"})"}, false},
        {Json("7"), {200, R"({"ver": 7, "content": "hello"})"}, true},
        {Json(7), {200, R"({"ver": "7", "content": "hello"})"}, true},
        {Json("7"), {200, R"({"ver": "7"})"}, false},
        {std::nullopt, {200, R"({"content": "no version"})"}, false},
        {Json(""), {200, R"({"content": "no version"})"}, false},
        {Json("6"), {200, R"({"content": "no version"})"}, true},
        {std::nullopt, {200, R"([{"ver": "8"}])"}, true},
        {std::nullopt, {200, R"([])"}, false},
        {std::nullopt, {500, R"({"ver": "9"})"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice ? c.notice->dump() : "no Notice");
        SCOPED_TRACE(c.answer.body.toStdString());
        TempRuntime fresh;
        if (c.notice)
            saveSetting("Notice", *c.notice);
        server->answer(notice_path, c.answer);
        const auto notice = check_notice();
        ASSERT_EQ(notice.has_value(), c.shown);
        if (c.shown) {
            const auto sent = nlohmann::ordered_json::parse(c.answer.body.toStdString());
            EXPECT_EQ(notice->json, sent.is_array() ? sent.front() : sent);
        }
    }
}

TEST_F(ServiceClient, NoticePostsTheEncryptedDeviceRecordAsAFormField) {
    // A link whose cipher text holds all three characters the form encoding must escape.
    std::string link;
    for (int i = 0; link.empty(); ++i) {
        saveSetting("SubLink", "https://sub.example/?k=v&x=" + std::to_string(i));
        const QString base64 = encrypt_info(getInfo());
        if (base64.contains('+') && base64.contains('/') && base64.contains('='))
            link = readSetting("SubLink").get<std::string>();
    }
    server->answer(notice_path, {200, R"({"ver": "1"})"});
    const std::size_t before = server->requests().size();
    ASSERT_TRUE(check_notice());

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), before + 1);
    const TestHttpServer::Request& sent = requests.back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, notice_path);
    EXPECT_EQ(sent.content_type, "application/x-www-form-urlencoded");
    ASSERT_TRUE(sent.body.startsWith("data="));
    const QByteArray encoded = sent.body.mid(5);
    for (const char c : {'+', '/', '=', '&'})
        EXPECT_FALSE(encoded.contains(c)) << c;

    const auto plain = openssl_decrypt(QByteArray::fromPercentEncoding(encoded));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->toStdString(), device_record_json(getInfo()));
    EXPECT_EQ(Json::parse(plain->toStdString()).at("sub"), link + "%");
}

TEST_F(ServiceClient, NoticeFailsWithoutRequestWhenTheRecordCannotBeBuilt) {
    saveSetting("SubLink", 12);
    server->answer(notice_path, {200, R"({"ver": "1"})"});
    const std::size_t before = server->requests().size();
    const auto [notice, out] = run_capturing(check_notice);
    EXPECT_FALSE(notice);
    EXPECT_EQ(out.rfind("获取公告出错 ", 0), 0u) << out;
    EXPECT_EQ(server->requests().size(), before);
}

TEST_F(ServiceClient, NoticeShapeFailureWritesItsDiagnostic) {
    server->answer(notice_path, {200, R"([1, 2])"});
    const auto [notice, out] = run_capturing(check_notice);
    EXPECT_FALSE(notice);
    EXPECT_EQ(out, "获取公告出错 JSON 结构异常\n");
}

} // namespace
