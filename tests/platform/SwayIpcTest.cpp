// sway's command socket as outside input: every way of answering badly ends
// the talk with a line in the log, soon, with the thread free throughout and
// the memory held bounded; a good answer comes whole, its rectangles held
// within range.
#include "FakeSwaySocket.h"
#include "Wait.h"

#include "systray/SwayIpc.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <climits>
#include <optional>

using quelt::test::FakeSwaySocket;
using quelt::test::waitFor;
using vesk::platform::SwayIpc;

namespace {

// The lines the tray's log category writes while it lives.
class TrayLog {
public:
    TrayLog() {
        current() = this;
        previous_ = qInstallMessageHandler(&TrayLog::take);
    }
    ~TrayLog() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList lines;

private:
    static TrayLog*& current() {
        static TrayLog* one = nullptr;
        return one;
    }
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        TrayLog* self = current();
        if (self && context.category && qstrcmp(context.category, "app.quelt.mac.tray") == 0)
            self->lines.append(message);
        if (self && self->previous_) self->previous_(type, context, message);
    }
    QtMessageHandler previous_ = nullptr;
};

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
        {"silent", Manner::silent},
        {"garbage, kept open", Manner::garbage},
        {"one byte every half second", Manner::drip},
        {"a huge announced length", Manner::hugeLength},
        {"a 38 MB answer", Manner::oversized, 38 * 1000 * 1000},
        {"an answer just over the limit", Manner::oversized, SwayIpc::largestAnswer + 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSwaySocket sway(row.manner, {}, row.size);
        ASSERT_FALSE(sway.path().isEmpty());
        TrayLog log;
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
