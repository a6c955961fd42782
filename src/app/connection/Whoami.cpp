#include "Whoami.h"

#include "BuildSettings.h"
#include "desktop/AppIdentity.h"

#include "base/Numbers.h"
#include "service/ClientIdentity.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace vesk::Whoami {

using namespace Qt::StringLiterals;
using quelt::HttpTransport;

Environment Environment::standard() {
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(quelt::BuildSettings::connectHost());
    url.setPath(QString(path));
    return Environment{
        .url = url,
        .userAgent = Whoami::userAgent(shortVersion()),
        .session =
            [] {
                return HttpTransport::live(
                    HttpTransport::Options{.idleTimeout = timeout, .shareConnections = true});
            },
        .clock = quelt::Clock::system(),
    };
}

QString userAgent(const QString& version) {
    const QString shown = version.isEmpty() ? u"0"_s : version;
    return u"quelt/"_s + shown + u" ("_s +
           quelt::ClientIdentity::word(quelt::ClientIdentity::Platform::linux) + u")"_s;
}

std::optional<QString> node(const HttpTransport::Result& result) {
    if (!result || result->status != 200 || result->body.size() > maxBody) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result->body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject answer = document.object();
    const QJsonValue ok = answer.value(u"ok"_s);
    if (!ok.isBool() || !ok.toBool()) return std::nullopt;
    const QJsonValue via = answer.value(u"via"_s);
    if (!via.isString()) return std::nullopt;
    return via.toString();
}

QCoro::Task<std::optional<TunnelExit>> check(bool anyExit) {
    return check(anyExit, Environment::standard());
}

QCoro::Task<std::optional<TunnelExit>> check(bool anyExit, Environment environment) {
    const HttpTransport::Send send = environment.session();
    HttpTransport::Request request;
    request.request.setUrl(environment.url);
    // The service's identity headers stay off: this asks only where the
    // traffic leaves.
    request.request.setRawHeader("User-Agent", environment.userAgent.toUtf8());
    request.request.setAttribute(HttpTransport::bodyLimitAttribute, maxBody);

    const quelt::CancelToken never = quelt::CancelToken::none();
    const HttpTransport::Result firstAnswer = co_await send(request, never);
    const std::optional<QString> first = node(firstAnswer);
    if (!first) co_return std::nullopt;
    if (!anyExit && *first == u"direct") co_return std::nullopt;

    const double start = environment.clock->monotonic();
    const HttpTransport::Result secondAnswer = co_await send(request, never);
    const std::optional<QString> second = node(secondAnswer);
    int ms = 0;
    if (second) {
        const double elapsed = environment.clock->monotonic() - start;
        ms = std::max(1, quelt::Numbers::truncSaturating<int>(elapsed * 1000.0).value_or(0));
    }
    co_return TunnelExit{*first, ms};
}

}  // namespace vesk::Whoami
