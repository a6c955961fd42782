/*
 * Accepts peers from the listening socket, reads their requests line by line and answers them from
 * the one tunnel it owns. A connected peer goes through serve() to readFrom(), which cuts the
 * buffered bytes into lines, and handle() picks the operation and answers through reply().
 * Requests for observatory data take a longer way through ask(), which reads the core's metrics
 * and answers from a callback. Changes of the tunnel's status go the other way, through
 * tellWatchers() to the peers that asked to watch. listen() has to run first, and its order of
 * claim, begin, listen and resume matters.
 */
#include "TunnelServer.h"

#include "Observatory.h"
#include "ServiceRefusals.h"
#include "tunnel/TunnelLog.h"

#include <QJsonDocument>
#include <QLocalSocket>

#include <cstdio>

namespace vesk::tunnel {

using quelt::tunnelLog;

using namespace Qt::StringLiterals;

namespace {

namespace Wire = quelt::TunnelWire;
using Wire::ErrorCode;
using Wire::Operation;
using Wire::Status;
constexpr qint64 maxLine = Wire::maxLine;

// Which build this program is, read once. The file may be replaced while
// this runs; /proc/self/exe stays the running one.
std::optional<QString> ownBuild() {
    // Set at the first call and kept, an empty result included: a read that failed is not tried
    // again.
    static const std::optional<QString> build = Wire::programBuild(u"/proc/self/exe"_s);
    return build;
}

// A request whose member the wire's records refuse; the name is the
// record's own, never a text of the request's.
QString unreadable(const Wire::Refused& member) {
    return ServiceRefusals::unreadableMember(member);
}

}  // namespace

// socket_ copies its path and users before the settings are moved into tunnel_. The order of the
// members in the class decides this, not the order written here, so swapping them there would hand
// the socket moved-from settings.
TunnelServer::TunnelServer(TunnelService::Settings settings, QObject* parent)
    : QObject(parent),
      socket_(settings.socketPath, settings.allowedUsers),
      tunnel_(std::move(settings)) {
    connect(&socket_, &ServiceSocket::peerConnected, this, &TunnelServer::serve);
    connect(&tunnel_, &TunnelService::statusChanged, this, &TunnelServer::tellWatchers);
}

TunnelServer::~TunnelServer() = default;

bool TunnelServer::listen() {
    // The socket first: a service that cannot have it touches nothing of
    // the tunnel, the lock or the state of the one that runs.
    const std::expected<void, QString> claimed = socket_.claim();
    // Without begin() the tunnel does not count itself the owner, so its destructor leaves the
    // rules and interface of the running service alone.
    if (!claimed) {
        std::fprintf(stderr, "vesk-tunneld: %s\n", qPrintable(claimed.error()));
        qCWarning(tunnelLog) << "service cannot listen";
        return false;
    }
    if (const std::optional<pid_t> replaced = socket_.replaced()) {
        std::fprintf(stderr, "vesk-tunneld: took over from the service that ran (pid %d)\n",
                     int(*replaced));
        qCInfo(tunnelLog) << "took over from the service that ran";
    }
    // From here on the tunnel is this service's to clean up, also when listening fails below. A
    // kept-on start is prepared here, but its core waits for resume().
    tunnel_.begin();
    // Listened on only now: whoever reaches the service finds what an
    // earlier run left already gone.
    if (!socket_.listen()) {
        std::fprintf(stderr, "vesk-tunneld: %s cannot be listened on\n",
                     qPrintable(tunnel_.settings().socketPath));
        qCWarning(tunnelLog) << "service cannot listen";
        return false;
    }
    qCInfo(tunnelLog) << "service listening";
    // Launches the kept-on tunnel that begin() prepared; without one it does nothing.
    tunnel_.resume();
    return true;
}

void TunnelServer::serve(QLocalSocket* socket) {
    // The bare pointer can be captured because the connection ends with the socket that sends the
    // signal.
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
}

void TunnelServer::readFrom(QLocalSocket* socket) {
    // Takes all the complete lines at hand, since one readyRead may stand for several requests.
    // The state is looked at again before each, as the connection may end while a request is
    // handled.
    while (socket->state() == QLocalSocket::ConnectedState) {
        if (!socket->canReadLine()) {
            // An unfinished line stays buffered until more arrives, but a peer that never sends
            // the newline cannot make the buffer grow without end.
            if (socket->bytesAvailable() > maxLine) socket->abort();
            return;
        }
        // The cap holds for a line that arrived whole, too: one of exactly maxLine bytes fits with
        // its newline, while a much longer one comes back cut, without the newline, and ends the
        // connection.
        const QByteArray line = socket->readLine(maxLine + 2);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        handle(socket, line);
    }
}

void TunnelServer::handle(QLocalSocket* socket, const QByteArray& line) {
    // Where no object can be had from the line, an empty one stands in, so operationOf() decides
    // on it as on any other request.
    const QJsonObject request = Wire::objectOf(line).value_or(QJsonObject{});
    const std::optional<Operation> operation = Wire::operationOf(request);
    if (!operation) {
        reply(socket, Wire::refusal(ErrorCode::badRequest,
                                    ServiceRefusals::words(ServiceRefusals::Sentence::badRequest)));
        return;
    }
    switch (*operation) {
        case Operation::version:
            reply(socket, Wire::versionAnswer(ownBuild()));
            return;
        case Operation::load: {
            const std::optional<Wire::Settings> saved = tunnel_.savedSettings();
            reply(socket, Wire::loadAnswer(saved ? QList{*saved} : QList<Wire::Settings>{}));
            return;
        }
        case Operation::save: {
            // Saving also applies a change of keep-on, which can end a tunnel held closed before
            // the answer is written.
            const std::expected<Wire::Settings, Wire::Refused> settings = Wire::settingsOf(request);
            if (!settings)
                reply(socket, Wire::refusal(ErrorCode::badRequest, unreadable(settings.error())));
            else if (tunnel_.save(*settings))
                reply(socket, Wire::accepted());
            else
                reply(socket, Wire::refusal(ErrorCode::badRequest,
                                            ServiceRefusals::words(
                                                ServiceRefusals::Sentence::settingsNotSaved)));
            return;
        }
        case Operation::start: {
            const std::expected<Wire::StartOptions, Wire::Refused> sent = Wire::optionsOf(request);
            // Accepted means that the start is under way, not that the tunnel is up: that comes
            // later as a status event. A peer that watches may get the connecting event ahead of
            // this answer.
            reply(socket, sent ? tunnel_.start(*sent)
                               : Wire::refusal(ErrorCode::badRequest, unreadable(sent.error())));
            return;
        }
        case Operation::stop: {
            const std::expected<Wire::StopFor, Wire::Refused> why = Wire::stopOf(request);
            if (!why) {
                reply(socket, Wire::refusal(ErrorCode::badRequest, unreadable(why.error())));
                return;
            }
            // Returns without waiting for a running core to end; watchers learn of the end from
            // the status.
            tunnel_.stop(*why);
            reply(socket, Wire::accepted());
            return;
        }
        case Operation::watch:
            // A second watch from the same peer adds no entry, which would send it each event
            // twice. The fall through gives the watcher the current status at once, so it need not
            // wait for a change.
            if (!watchers_.contains(socket)) watchers_.append(socket);
            [[fallthrough]];
        case Operation::status:
            reply(socket, Wire::statusAnswer(tunnel_.statusReport()));
            return;
        case Operation::message:
            ask(socket, request);
            return;
    }
}

void TunnelServer::reply(QLocalSocket* socket, const QJsonObject& answer) {
    // The pointer is null when a peer was deleted before its answer was ready; such an answer is
    // dropped.
    if (!socket || socket->state() != QLocalSocket::ConnectedState) return;
    socket->write(Wire::line(answer));
}

void TunnelServer::ask(QLocalSocket* socket, const QJsonObject& request) {
    if (!Observatory::isObservatoryAsk(Wire::dataOf(request).value_or(QString()).toUtf8())) {
        reply(socket, Wire::refusal(ErrorCode::badRequest,
                                    ServiceRefusals::words(ServiceRefusals::Sentence::badRequest)));
        return;
    }
    if (tunnel_.status() != Status::connected) {
        reply(socket,
              Wire::refusal(ErrorCode::notConnected,
                            ServiceRefusals::words(ServiceRefusals::Sentence::notConnected)));
        return;
    }
    // Copied before the read, so the metrics are matched with the document that ran when the peer
    // asked, even if another start replaces it meanwhile.
    const std::optional<quelt::CoreDocument> config = tunnel_.runningDocument();
    metrics_.read(
        tunnel_.settings().coreUser.uid, tunnel_.metricsPort(),
        [this, config,
         socket = QPointer<QLocalSocket>(socket)](const std::optional<QByteArray>& body) {
            // The tunnel counts as connected, yet its metrics gave no body: the code is the same
            // as for no connection, and the sentence differs.
            if (!body) {
                reply(socket,
                      Wire::refusal(ErrorCode::notConnected,
                                    ServiceRefusals::words(ServiceRefusals::Sentence::coreSilent)));
                return;
            }
            const QJsonObject result = config ? Observatory::answer(*body, *config)
                                              : Observatory::answer(*body, QString());
            reply(socket, Wire::dataAnswer(QString::fromUtf8(
                              QJsonDocument(result).toJson(QJsonDocument::Compact))));
        });
}

void TunnelServer::tellWatchers() {
    const QJsonObject event = Wire::statusEvent(tunnel_.statusReport());
    // Deleted sockets have turned into null entries and are dropped here. One that has
    // disconnected but still awaits deletion stays in the list, and reply() passes over it.
    watchers_.removeAll(nullptr);
    for (const QPointer<QLocalSocket>& watcher : std::as_const(watchers_)) reply(watcher, event);
}

}  // namespace vesk::tunnel
