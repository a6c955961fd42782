// sway's command socket as outside input: every way of answering badly ends
// the talk with a line in the log, with the thread free throughout and the
// memory held bounded; a slow or silent socket is no broken one and holds
// nothing; a good answer comes whole, late or not, its rectangles held
// within range.
#include "CategoryLog.h"
#include "FakeSwaySocket.h"
#include "Wait.h"

#include "systray/SwayIpc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <chrono>
#include <climits>
#include <memory>
#include <optional>

using quelt::test::CategoryLog;
using quelt::test::FakeSwaySocket;
using quelt::test::waitFor;
using vesk::platform::SwayIpc;

namespace {

// The process's resident memory, in bytes.
qint64 resident() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

}  // namespace

TEST(SwayIpc, EveryBadAnswerEndsTheTalkWithALineInTheLog) {
    using Manner = FakeSwaySocket::Manner;
    const struct {
        const char* name;
        Manner manner;
        qsizetype size = 0;
    } rows[] = {
        {"garbage, kept open", Manner::garbage},
        {"a huge announced length", Manner::hugeLength},
        {"a 38 MB answer", Manner::oversized, 38 * 1000 * 1000},
        {"an answer just over the limit", Manner::oversized, SwayIpc::largestAnswer + 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSwaySocket sway(row.manner, {}, row.size);
        ASSERT_FALSE(sway.path().isEmpty());
        CategoryLog log("app.quelt.mac.tray");
        const qint64 before = resident();
        SwayIpc ipc(sway.path());
        bool failed = false;
        std::optional<QByteArray> answer;
        QObject::connect(&ipc, &SwayIpc::failed, [&] { failed = true; });
        QObject::connect(&ipc, &SwayIpc::answered,
                         [&](int, const QByteArray& payload) { answer = payload; });
        // The thread turns while the talk waits: a timer of its own fires
        // at each turn of its event loop.
        int turns = 0;
        QTimer turning;
        QObject::connect(&turning, &QTimer::timeout, [&] { ++turns; });
        turning.start(0);
        ipc.send(SwayIpc::getWorkspaces, {});
        ASSERT_TRUE(waitFor([&] { return failed; }, 20000)) << "the talk never ended";
        EXPECT_FALSE(answer) << "took an answer: " << answer->size() << " bytes";
        EXPECT_GT(turns, 0) << "the thread stood still";
        EXPECT_EQ(log.lines.size(), 1) << qPrintable(log.lines.join(u'\n'));
        // Nothing near the answer's announced length is held.
        EXPECT_LT(resident() - before, 16 * 1024 * 1024);
        // And the socket is let go.
        EXPECT_TRUE(waitFor([&] { return sway.allClosed(); }, 10000));
    }
}

// A socket that takes the request and answers nothing, or drips, is waited
// on without holding anything: no answer is made up, no failure either (a
// busy sway answers late), the thread turns, the memory stays bounded, and
// the owner's close() lets the socket go.
TEST(SwayIpc, ASlowOrSilentSocketHoldsNothing) {
    using Manner = FakeSwaySocket::Manner;
    const struct {
        const char* name;
        Manner manner;
        qint64 dripped;
    } rows[] = {
        {"silent", Manner::silent, 0},
        {"one byte every half second", Manner::drip, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSwaySocket sway(row.manner);
        ASSERT_FALSE(sway.path().isEmpty());
        CategoryLog log("app.quelt.mac.tray");
        const qint64 before = resident();
        auto ipc = std::make_unique<SwayIpc>(sway.path());
        bool failed = false;
        bool answered = false;
        QObject::connect(ipc.get(), &SwayIpc::failed, [&] { failed = true; });
        QObject::connect(ipc.get(), &SwayIpc::answered, [&] { answered = true; });
        int turns = 0;
        QTimer turning;
        QObject::connect(&turning, &QTimer::timeout, [&] { ++turns; });
        turning.start(0);
        ipc->send(SwayIpc::getWorkspaces, {});
        // The request is taken, and the drip has begun.
        ASSERT_TRUE(waitFor(
            [&] { return !sway.requests().isEmpty() && sway.dripped() >= row.dripped; }, 20000));
        EXPECT_FALSE(failed);
        EXPECT_FALSE(answered);
        EXPECT_GT(turns, 0) << "the thread stood still";
        EXPECT_TRUE(log.lines.isEmpty()) << qPrintable(log.lines.join(u'\n'));
        EXPECT_LT(resident() - before, 16 * 1024 * 1024);
        ipc->close();
        EXPECT_TRUE(waitFor([&] { return sway.allClosed(); }, 10000));
        EXPECT_FALSE(failed) << "a talk its owner ended told of a failure";
    }
}

// An answer that comes long after the request is taken as any other.
TEST(SwayIpc, ALateAnswerIsTaken) {
    const QByteArray workspaces = R"([{"name":"1","visible":true,"focused":true,"output":"A",)"
                                  R"("rect":{"x":0,"y":0,"width":1366,"height":768}}])";
    FakeSwaySocket sway(FakeSwaySocket::Manner::answers, workspaces, 0, std::chrono::seconds(3));
    SwayIpc ipc(sway.path());
    std::optional<QByteArray> answer;
    bool failed = false;
    QObject::connect(&ipc, &SwayIpc::answered,
                     [&](int, const QByteArray& payload) { answer = payload; });
    QObject::connect(&ipc, &SwayIpc::failed, [&] { failed = true; });
    ipc.send(SwayIpc::getWorkspaces, {});
    ASSERT_TRUE(waitFor([&] { return answer || failed; }, 30000));
    EXPECT_FALSE(failed);
    EXPECT_EQ(answer.value_or(QByteArray()), workspaces);
}

// A whole answer of sway's comes as it was sent; the rectangles in it, even
// sway's numbers at and past int's ends, are read within range.
TEST(SwayIpc, AWholeAnswerComesAndItsRectanglesAreHeldInRange) {
    const QByteArray workspaces =
        R"([{"name":"1","visible":true,"focused":true,"output":"A",)"
        R"("rect":{"x":2147483647,"y":-2147483648,"width":1e300,"height":-5}}])";
    FakeSwaySocket sway(FakeSwaySocket::Manner::answers, workspaces);
    SwayIpc ipc(sway.path());
    QList<QByteArray> answers;
    bool failed = false;
    QObject::connect(&ipc, &SwayIpc::answered, [&](int index, const QByteArray& payload) {
        EXPECT_EQ(index, answers.size());
        answers.append(payload);
    });
    QObject::connect(&ipc, &SwayIpc::failed, [&] { failed = true; });
    ipc.send(SwayIpc::getWorkspaces, {});
    ipc.send(SwayIpc::runCommand, "nop");
    ASSERT_TRUE(waitFor([&] { return answers.size() == 2 || failed; }, 20000));
    ASSERT_EQ(answers.size(), 2);
    EXPECT_FALSE(failed);
    EXPECT_EQ(answers[0], workspaces);
    const QJsonObject rect = QJsonDocument::fromJson(answers[0])
                                 .array()
                                 .first()
                                 .toObject()
                                 .value(QLatin1String("rect"))
                                 .toObject();
    constexpr int far = SwayIpc::farthest;
    EXPECT_EQ(SwayIpc::rectOf(rect), QRect(far, -far, far, 0));
}

TEST(SwayIpc, RectanglesOfAnyNumbersAreHeldInRange) {
    constexpr int far = SwayIpc::farthest;
    const struct {
        const char* json;
        QRect rect;
    } rows[] = {
        {R"({"x":10,"y":20,"width":300,"height":400})", QRect(10, 20, 300, 400)},
        {R"({"x":10.9,"y":-20.9,"width":300.5,"height":400.5})", QRect(10, -20, 300, 400)},
        {R"({"x":1e300,"y":-1e300,"width":1e300,"height":1e300})", QRect(far, -far, far, far)},
        {R"({"x":4294967296,"y":-4294967296,"width":-1,"height":-1e300})", QRect(far, -far, 0, 0)},
        {R"({"x":"10","y":null,"width":true,"height":[1]})", QRect(0, 0, 0, 0)},
        {R"({})", QRect(0, 0, 0, 0)},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SwayIpc::rectOf(QJsonDocument::fromJson(row.json).object()), row.rect)
            << row.json;
}
