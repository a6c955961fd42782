#include "ServiceClient.h"

#include "Wait.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

namespace vesk::tunnel::fixture {

bool ServiceClient::open(const QString& path) {
    socket_.connectToServer(path);
    // A deadline, not a pause: a loaded machine is slow to accept.
    return socket_.waitForConnected(30000);
}

QJsonObject ServiceClient::request(const QJsonObject& request) {
    socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket_.flush();
    for (;;) {
        // A start runs dozens of `ip` and `nft` programs before it is
        // answered: on a busy machine, well past a quiet one's second.
        const std::optional<QJsonObject> line = next(60000);
        if (!line) return {};
        if (!line->contains(u"event")) return *line;
        events_.append(*line);
    }
}

QList<int> ServiceClient::statusesUntil(int status, int timeoutMs) {
    QList<int> seen;
    const QDeadlineTimer deadline(timeoutMs);
    while (seen.isEmpty() || seen.last() != status) {
        const std::optional<QJsonObject> came = event(int(deadline.remainingTime()));
        if (!came) break;
        seen.append(came->value(u"status").toInt());
    }
    return seen;
}

int ServiceClient::statusUntil(int status, int timeoutMs) {
    const QList<int> seen = statusesUntil(status, timeoutMs);
    return seen.isEmpty() ? 0 : seen.last();
}

std::optional<QJsonObject> ServiceClient::event(int timeoutMs) {
    if (!events_.isEmpty()) return events_.takeFirst();
    return next(timeoutMs);
}

// The next line, read as the event loop delivers it; none when the
// connection ends or nothing comes in time.
std::optional<QJsonObject> ServiceClient::next(int timeoutMs) {
    const bool ready = quelt::test::waitFor(
        [this] { return socket_.canReadLine() || socket_.state() != QLocalSocket::ConnectedState; },
        timeoutMs);
    if (!ready || !socket_.canReadLine()) return std::nullopt;
    return QJsonDocument::fromJson(socket_.readLine()).object();
}

}  // namespace vesk::tunnel::fixture
