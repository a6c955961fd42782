// The exit check: once the tunnel says it is up, ask the service who the
// caller is. The request leaves through the tunnel like all other traffic,
// and the answer {"ok": true, "via": <node>} names the node the service saw
// it come from. A second exchange on the same connection times one round
// trip. Every failure is simply no answer.
#pragma once

#include "TunnelExit.h"

#include "base/Clock.h"
#include "service/HttpTransport.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vesk::Whoami {

inline constexpr auto path = QLatin1StringView("/api/app/v1/whoami");
// Seconds a request may go without an answer.
inline constexpr double timeout = 6;
// The most bytes of an answer read: the real one is a few dozen, and a
// server (or whatever sits on the path) may send any amount.
inline constexpr qsizetype maxBody = 4096;

struct Environment {
    QUrl url;  // https, the service's connect host, the path above
    QString userAgent;
    // A transport for one check: both exchanges share it, nothing else does.
    std::function<quelt::HttpTransport::Send()> session;
    std::shared_ptr<quelt::Clock> clock;

    static Environment standard();
};

// "quelt/" and the version, then the platform's word in brackets.
QString userAgent(const QString& version);

// With `anyExit` false, an answer naming the node "direct" is a failure.
QCoro::Task<std::optional<TunnelExit>> check(bool anyExit);
QCoro::Task<std::optional<TunnelExit>> check(bool anyExit, Environment environment);

// One exchange: the node of an accepted answer (status 200, a body of at
// most maxBody bytes, a JSON object whose "ok" is true and whose "via" is a
// text), else nothing.
std::optional<QString> node(const quelt::HttpTransport::Result& result);

}  // namespace vesk::Whoami
