// One connection to the tunnel service, as the application holds it: a
// request answered by its JSON line, and the status events of a watch read
// in the order they came, those that came before an answer kept for later.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QLocalSocket>
#include <QString>

#include <optional>

namespace vesk::tunnel::fixture {

class ServiceClient {
public:
    bool open(const QString& path);

    // The answer to `request`; empty when none came.
    QJsonObject request(const QJsonObject& request);

    // Reads status events until `status` comes; the statuses seen, in
    // order, or the last of them.
    QList<int> statusesUntil(int status, int timeoutMs = 60000);
    int statusUntil(int status, int timeoutMs = 60000);

    // The next event, when one comes within `timeoutMs`.
    std::optional<QJsonObject> event(int timeoutMs);

private:
    std::optional<QJsonObject> next(int timeoutMs);

    QLocalSocket socket_;
    QList<QJsonObject> events_;
};

}  // namespace vesk::tunnel::fixture
