/*
 * Plays the service's hosts from one HTTPS server in the test's own process. The constructor makes
 * a certificate for the names hosts() gathers from the build settings, then starts a server on
 * port 443 whose handler is answer(). That method picks a reply by path first and by host header
 * last, building the profile document afresh for each request under /sub/. The server keeps the
 * requests it saw, and the counting methods read that list, so a test can check what was asked.
 */
#include "ServiceWorld.h"

#include "BuildSettings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace vesk::e2e {

namespace {

using quelt::test::LocalHttpServer;

// Gives an empty string for an address without a host part; hosts() drops such entries.
QString hostOf(const QString& origin) {
    return QUrl(origin).host();
}

// The host serves both as the address to dial and as the TLS server name. The user id is
// ServiceWorld::secret(), so a test can search for that one value wherever the configuration ends
// up.
QJsonObject entranceOutbound(const QString& tag, const QString& host) {
    return QJsonObject{
        {u"tag"_s, tag},
        {u"protocol"_s, u"vless"_s},
        {u"settings"_s,
         QJsonObject{{u"vnext"_s,
                      QJsonArray{QJsonObject{
                          {u"address"_s, host},
                          {u"port"_s, 443},
                          {u"users"_s, QJsonArray{QJsonObject{{u"id"_s, ServiceWorld::secret()},
                                                              {u"encryption"_s, u"none"_s}}}}}}}}},
        {u"streamSettings"_s,
         QJsonObject{{u"network"_s, u"tcp"_s},
                     {u"security"_s, u"tls"_s},
                     {u"tlsSettings"_s, QJsonObject{{u"serverName"_s, host}}}}}};
}

// The service's profile document: two entrances for everything, one for
// games, a games balancer falling back to the direct road, and one game of
// the catalogue that Steam installs.
QByteArray profileDocument() {
    // The parts refer to each other by tag: rules name balancers, and balancers select outbounds,
    // so a renamed tag must change in each place. The games rule stands before the main one
    // because the core takes the first rule that matches, and the main rule matches any TCP or UDP
    // traffic. The process list of the games rule is empty here, while the process name cs2 is
    // given under the document's games.
    const QJsonObject xray{
        {u"inbounds"_s, QJsonArray{QJsonObject{{u"tag"_s, u"tun-in"_s},
                                               {u"protocol"_s, u"tun"_s},
                                               {u"settings"_s, QJsonObject{{u"name"_s, u"xray0"_s},
                                                                           {u"MTU"_s, 1500}}}}}},
        {u"outbounds"_s,
         QJsonArray{entranceOutbound(u"de-1"_s, u"de.entrance.test"_s),
                    entranceOutbound(u"fi-1"_s, u"fi.entrance.test"_s),
                    entranceOutbound(u"gm-1"_s, u"gm.entrance.test"_s),
                    QJsonObject{{u"tag"_s, u"direct"_s}, {u"protocol"_s, u"freedom"_s}}}},
        {u"routing"_s,
         QJsonObject{{u"rules"_s, QJsonArray{QJsonObject{{u"ruleTag"_s, u"quelt-games-proc"_s},
                                                         {u"process"_s, QJsonArray{}},
                                                         {u"balancerTag"_s, u"games"_s}},
                                             QJsonObject{{u"ruleTag"_s, u"quelt-main"_s},
                                                         {u"network"_s, u"tcp,udp"_s},
                                                         {u"balancerTag"_s, u"main"_s}}}},
                     {u"balancers"_s,
                      QJsonArray{QJsonObject{{u"tag"_s, u"main"_s},
                                             {u"selector"_s, QJsonArray{u"de-1"_s, u"fi-1"_s}}},
                                 QJsonObject{{u"tag"_s, u"games"_s},
                                             {u"selector"_s, QJsonArray{u"gm-1"_s}},
                                             {u"fallbackTag"_s, u"direct"_s}}}}}}};
    // The entrance ids repeat the outbound tags above: de-1, for example, is both the entry shown
    // as Франкфурт and the outbound to de.entrance.test. The end date is reckoned from now, 30 *
    // 24 * 3600 = 2592000 seconds ahead, so the subscription is current whenever the test runs.
    const QJsonObject document{
        {u"ok"_s, true},
        {u"state"_s, u"active"_s},
        {u"title"_s, u"Дом"_s},
        {u"until"_s, double(QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600)},
        {u"refresh_h"_s, 12},
        {u"entrances"_s,
         QJsonArray{
             QJsonObject{{u"id"_s, u"de-1"_s}, {u"tag"_s, u"Франкфурт"_s}, {u"node"_s, u"de"_s}},
             QJsonObject{{u"id"_s, u"fi-1"_s}, {u"tag"_s, u"Хельсинки"_s}, {u"node"_s, u"fi"_s}},
             QJsonObject{
                 {u"id"_s, u"gm-1"_s}, {u"tag"_s, u"Амстердам · игры"_s}, {u"node"_s, u"nl"_s}}}},
        {u"xray"_s, xray},
        {u"games"_s, QJsonArray{QJsonObject{{u"id"_s, u"cs2"_s},
                                            {u"name"_s, u"Counter-Strike 2"_s},
                                            {u"process"_s, QJsonArray{u"cs2"_s}},
                                            {u"steam"_s, 730}}}},
        {u"game_regions"_s, QJsonObject{}},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

LocalHttpServer::Reply json(const QByteArray& body, int status = 200) {
    return {status, {{"Content-Type", "application/json"}}, body};
}

}  // namespace

// The certificate is made from this list, so a host the program contacts but that is missing here
// would fail TLS name checking. Settings can share a host or leave one unset, hence the removal of
// duplicates and empty names.
QStringList ServiceWorld::hosts() {
    using namespace quelt;
    QStringList all = BuildSettings::clipboardHosts() + BuildSettings::cinemaHosts() +
                      BuildSettings::mailLoginHosts();
    all << BuildSettings::directHost() << BuildSettings::connectHost()
        << BuildSettings::contentHost() << hostOf(BuildSettings::cinemaSite())
        << hostOf(BuildSettings::releaseOrigin()) << hostOf(BuildSettings::downloadPage());
    all.removeDuplicates();
    all.removeAll(QString());
    return all;
}

// The handler keeps this, so the object must stay at one address while the server lives. The
// server is created in the body, once certificate_ is complete, since it takes its certificate and
// key from there.
ServiceWorld::ServiceWorld() : certificate_(quelt::test::TestCertificate::forHosts(hosts())) {
    server_ = std::make_unique<LocalHttpServer>(
        [this](const LocalHttpServer::Request& request) { return answer(request); },
        certificate_.server, certificate_.serverKey, quint16(443));
}

// The list of clipboard hosts must not be empty, as first() requires an element. Any token works,
// because answer() looks no further than /sub/.
QString ServiceWorld::setupLink(const QString& token) const {
    return u"https://"_s + quelt::BuildSettings::clipboardHosts().first() + u"/sub/"_s + token;
}

int ServiceWorld::exitChecks() const {
    return requestsTo(u"/api/app/v1/whoami"_s);
}

// Compares with the raw target, query included and host ignored: /sub/ counts both /sub/abc and
// /sub/abc?x=1. The count runs from the server's start, so a test after new requests compares two
// readings.
int ServiceWorld::requestsTo(const QString& prefix) const {
    int count = 0;
    for (const LocalHttpServer::Request& request : server_->requests())
        if (request.target.startsWith(prefix.toUtf8())) ++count;
    return count;
}

LocalHttpServer::Reply ServiceWorld::answer(const LocalHttpServer::Request& request) {
    // Cuts the query off, so /api/app/v1/whoami?x=1 still equals the exit check's path below;
    // without a question mark the whole target is kept.
    const QByteArray path = request.target.left(
        request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
    // The path checks come before the host check, so these paths get the same reply on every host,
    // the cinema's site included.
    if (path.startsWith("/sub/")) return json(profileDocument());
    if (path == "/api/app/v1/whoami") {
        // Read at each request, so setExitPasses() takes effect from the next check without
        // restarting the server. A failing exit shows both in the status, 502, and in the body.
        if (exitPasses_) return json(R"({"ok":true,"via":"fi"})");
        return json(R"({"ok":false})", 502);
    }
    if (path.startsWith("/api/app/v1/rel/"))
        return json(R"({"ok":true,"items":[],"days":[],"total":0})");
    // The cinema's site: a page of one colour, which none of the program's
    // own windows has.
    if (request.headers.value("host").split(':').first() ==
        hostOf(quelt::BuildSettings::cinemaSite()).toUtf8())
        return {200,
                {{"Content-Type", "text/html; charset=utf-8"}},
                "<!doctype html><title>Лента</title>"
                "<body style=\"margin:0;background:rgb(200,80,30)\"><p>feed</p>"};
    // Reached by a path not handled above on a host other than the cinema's site.
    return {404, {}, "not here"};
}

}  // namespace vesk::e2e
