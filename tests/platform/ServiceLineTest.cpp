// Lines from the tunnel service past the wire's limits: the version probe
// and the status watch refuse a line longer than its limit as a whole,
// however much of its beginning reads as an answer or an event (JSON lets
// blanks follow the object, so a long run of them hides the rest), and a
// line at the limit is read as it is.
#include "TestSupport.h"
#include "Wait.h"

#include "tunnel/TunnelWire.h"
#include "vpn/ServiceConnection.h"
#include "vpn/ServiceProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk::platform::servicelines {
namespace {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;
namespace Wire = quelt::TunnelWire;

const QString build = QString(64, u'a');

// `line` (without its line break) filled with blanks to `size` bytes, then
// `tail`.
QByteArray padded(QByteArray line, qint64 size, const QByteArray& tail) {
    line.chop(1);
    return line + QByteArray(size - line.size(), ' ') + tail;
}

// A service that answers every connection's first line with `bytes`, and
// keeps the connection open.
class RawService {
public:
    RawService(const QString& socket, QByteArray bytes) : bytes_(std::move(bytes)) {
        QDir().mkpath(QFileInfo(socket).absolutePath());
        listening_ = server_.listen(socket);
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* peer = server_.nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                    if (!peer->canReadLine()) return;
                    peer->readAll();
                    peer->write(bytes_);
                    ++answered;
                });
            }
        });
    }
    bool isListening() const { return listening_; }
    int answered = 0;

private:
    QLocalServer server_;
    QByteArray bytes_;
    bool listening_ = false;
};

struct Case {
    const char* name;
    QByteArray bytes;
    bool read;
};

TEST(ServiceLine, TheProbeRefusesAnAnswerLongerThanItsLimit) {
    const QByteArray answer = Wire::line(Wire::versionAnswer(build));
    const qint64 limit = Wire::maxAnswer;
    const Case cases[] = {
        {"an answer as the service sends it", answer, true},
        {"an answer at the limit", padded(answer, limit, "\n"), true},
        {"one byte past the limit", padded(answer, limit + 1, "\n"), false},
        {"the answer, then garbage past the limit", padded(answer, limit, "garbage\n"), false},
        {"far past the limit", padded(answer, 3 * limit, "}\n"), false},
        {"past the limit, its line break still to come", padded(answer, limit + 10, ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString socket = folder.filePath(u"run/tunnel.sock"_s);
        RawService service(socket, c.bytes);
        ASSERT_TRUE(service.isListening());
        const ServiceProbe::Found found = quelt::test::run(ServiceProbe::ask(socket));
        EXPECT_GE(service.answered, 1);
        EXPECT_TRUE(found.runs);
        if (c.read) {
            ASSERT_TRUE(found.report.has_value());
            EXPECT_EQ(found.report->build, std::optional(build));
        } else {
            EXPECT_EQ(found.report, std::nullopt) << "read " << found.report->version;
        }
    }
}

TEST(ServiceLine, TheWatchRefusesAnEventLongerThanItsLimitAndReadsOn) {
    const auto event = [](Wire::Status status) {
        return Wire::line(Wire::statusEvent({status, std::nullopt}));
    };
    const QByteArray connected = event(Wire::Status::connected);
    const QByteArray disconnected = event(Wire::Status::disconnected);
    const qint64 limit = Wire::maxEvent;
    // Each case: the watch's first event, the one in question, and after it
    // a last "disconnected" event that every watch reads.
    const Case cases[] = {
        {"an event as the service sends it", connected, true},
        {"an event at the limit", padded(connected, limit, "\n"), true},
        {"one byte past the limit", padded(connected, limit + 1, "\n"), false},
        {"the event, then garbage past the limit", padded(connected, limit, "garbage\n"), false},
        {"read in pieces past the limit", padded(connected, 3 * limit, "") + connected, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString socket = folder.filePath(u"run/tunnel.sock"_s);
        RawService service(socket, event(Wire::Status::connecting) + c.bytes + disconnected);
        ASSERT_TRUE(service.isListening());
        ServiceConnection watch(socket);
        QList<int> seen;
        QObject::connect(&watch, &ServiceConnection::statusChanged,
                         [&] { seen.append(watch.status()); });
        ASSERT_TRUE(waitFor([&] { return seen.contains(Wire::Status::disconnected); }))
            << seen.size();
        const QList<int> expected =
            c.read ? QList<int>{Wire::Status::connecting, Wire::Status::connected,
                                Wire::Status::disconnected}
                   : QList<int>{Wire::Status::connecting, Wire::Status::disconnected};
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(service.answered, 1) << "the watch held its connection";
    }
}

}  // namespace
}  // namespace vesk::platform::servicelines
