// Quitting while workers are busy: the worker exit child (see there) must end with the status its
// event loop gave, without a crash or a sanitizer report, whether its workers end when told or
// have to be given up.
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

struct ExitCase {
    const char* name;
    const char* mode;
    // The scheme of the silent server the requests go to, for the request mode.
    const char* scheme;
    // Whether the child gives up on a worker, which it says in a diagnostic line.
    bool gives_up;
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
    QStringList arguments{QLatin1String(GetParam().mode)};
    if (GetParam().scheme)
        arguments << url(GetParam().scheme);
    QProcess child;
    child.start(QStringLiteral(WORKER_EXIT_CHILD), arguments);
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(60000)) << "the child did not end";
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    const QString err = QString::fromUtf8(child.readAllStandardError());

    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(child.exitCode(), 3) << err.toStdString();
    EXPECT_FALSE(err.contains(QLatin1String("Sanitizer")) || err.contains(QLatin1String("runtime error")))
        << err.toStdString();
    EXPECT_EQ(out.contains(QStringLiteral("个后台任务未结束")), GetParam().gives_up) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, WorkerExit,
                         testing::Values(ExitCase{"HttpRequests", "request", "http", false},
                                         ExitCase{"HttpsRequests", "request", "https", false},
                                         ExitCase{"StuckWorker", "stuck", nullptr, true}),
                         [](const testing::TestParamInfo<ExitCase>& param) { return param.param.name; });

} // namespace
