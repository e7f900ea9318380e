// Quitting while workers are busy: the worker exit child (see there) must end with the status its
// event loop gave, without a crash or a sanitizer report, whether its workers end when told or
// have to be given up.
#include "host/host.h"

#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ExitCase {
    const char* name;
    const char* mode;
    // The scheme of the silent server the requests go to, for the request mode.
    const char* scheme;
    // Whether the child gives up on a worker, which it says in a diagnostic line.
    bool gives_up;
    // For the stuck mode: how long the exit waits for the stuck worker.
    const char* grace_ms = nullptr;
};

void PrintTo(const ExitCase& exit_case, std::ostream* out) {
    *out << exit_case.name;
}

// The path the server accepts requests for and never answers.
constexpr const char* kSilentPath = "/never";

class WorkerExit : public testing::TestWithParam<ExitCase> {
protected:
    static void SetUpTestSuite() {
        http = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Http);
        https = std::make_unique<TestHttpServer>(TestHttpServer::Scheme::Https);
        for (TestHttpServer* server : {http.get(), https.get()})
            server->answer(kSilentPath, TestHttpServer::Answer{.silent = true});
    }
    static void TearDownTestSuite() {
        http.reset();
        https.reset();
    }

    static QString url(const char* scheme) {
        const TestHttpServer& server = QLatin1String(scheme) == QLatin1String("https") ? *https : *http;
        return server.base_url() + QLatin1String(kSilentPath);
    }

    static std::unique_ptr<TestHttpServer> http;
    static std::unique_ptr<TestHttpServer> https;
};

std::unique_ptr<TestHttpServer> WorkerExit::http;
std::unique_ptr<TestHttpServer> WorkerExit::https;

TEST_P(WorkerExit, EndsWithTheLoopsStatusAndNoReport) {
    std::vector<std::string> arguments{GetParam().mode};
    if (GetParam().scheme)
        arguments.push_back(url(GetParam().scheme).toStdString());
    if (GetParam().grace_ms)
        arguments.push_back(GetParam().grace_ms);
    // The project's own way of starting a program: QProcess's fork is one ThreadSanitizer cannot
    // follow, and this test runs in that build too.
    const std::unique_ptr<host::Child> child = host::spawn_merged(WORKER_EXIT_CHILD, arguments);
    std::string output;
    char buffer[4096];
    for (long got; (got = child->read(buffer, sizeof(buffer))) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    const int status = child->wait();

    EXPECT_EQ(status, 3) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    EXPECT_EQ(output.find("个后台任务未结束") != std::string::npos, GetParam().gives_up) << output;
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerExit,
                         testing::Values(ExitCase{"HttpRequests", "request", "http", false},
                                         ExitCase{"HttpsRequests", "request", "https", false},
                                         ExitCase{"StuckWorker", "stuck", nullptr, true, "300"},
                                         ExitCase{"StuckQThread", "stuck-qthread", nullptr, true, "300"}),
                         [](const testing::TestParamInfo<ExitCase>& param) { return param.param.name; });

} // namespace
