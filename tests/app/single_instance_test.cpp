// One running copy per user: a later start hands its arguments over and ends.
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <future>

namespace {

// Names of the test's own in the user's private place, so that a copy of the application the user
// runs is never reached.
host::InstanceNames test_names() {
    return host::instance_names("lanvoy-test-" +
                                QUuid::createUuid().toString(QUuid::Id128).left(12).toStdString());
}

// A later start runs in another process; here it runs on another thread, so that the running copy
// keeps handling its events while the later one waits for the answer.
bool later_start(const host::InstanceNames& name, const QStringList& arguments) {
    auto later = std::async(std::launch::async, [name, arguments] {
        SingleInstance instance(name);
        return instance.hand_over_or_listen(arguments, 3000);
    });
    while (later.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return later.get();
}

} // namespace

TEST(SingleInstanceTest, LaterStartsHandTheirArgumentsToTheRunningCopy) {
    const host::InstanceNames name = test_names();
    SingleInstance first(name);
    ASSERT_FALSE(first.hand_over_or_listen({}));
    QSignalSpy activated(&first, &SingleInstance::activated);

    for (const QStringList& arguments :
         {QStringList{}, QStringList{"auto"}, QStringList{"组", "a b"},
          QStringList{"lanvoy://join?v=1&server=a.b:1&group=Friends01&key=a%2Bb\"c"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_TRUE(later_start(name, arguments));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !activated.isEmpty(); }, 3000));
        EXPECT_EQ(activated.takeFirst().at(0).toStringList(), arguments);
    }
}

TEST(SingleInstanceTest, TheFirstStartAndAStartAfterTheRunningCopyEndedListen) {
    const host::InstanceNames name = test_names();
    {
        SingleInstance gone(name);
        ASSERT_FALSE(gone.hand_over_or_listen({}));
    }
    // A socket file left behind by a copy that crashed must not keep the next one from listening.
    QLocalServer crashed;
    crashed.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(crashed.listen(QString::fromStdString(name.socket)));
    crashed.close();

    SingleInstance next(name);
    EXPECT_FALSE(later_start(name, {}));
    EXPECT_FALSE(next.hand_over_or_listen({}, 500));
    EXPECT_TRUE(later_start(name, {"auto"})) << "the copy that started after the crash now listens";
}

TEST(SingleInstanceTest, ForeignOrOversizedMessagesAreDroppedAndTheCopyKeepsListening) {
    const host::InstanceNames name = test_names();
    SingleInstance first(name);
    ASSERT_FALSE(first.hand_over_or_listen({}));
    QSignalSpy activated(&first, &SingleInstance::activated);

    for (const QByteArray& message : {QByteArray("not json\n"), QByteArray(8192, 'x'), QByteArray("{}\n")}) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(name.socket));
        ASSERT_TRUE(socket.waitForConnected(3000));
        socket.write(message);
        socket.flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 3000))
            << "a message that is no start of ours ends the connection";
        EXPECT_TRUE(socket.readAll().isEmpty());
    }
    EXPECT_TRUE(activated.isEmpty());
    EXPECT_TRUE(later_start(name, {"auto"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !activated.isEmpty(); }, 3000));
}
