#include "TunnelService.h"

#include "PeerCredentials.h"
#include "tunnel/TunnelLog.h"

#include "LinkAddresses.h"
#include "MetricsListener.h"
#include "Observatory.h"
#include "TunDevice.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>

#include <fcntl.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace vesk::tunnel {

using quelt::tunnelLog;

using namespace Qt::StringLiterals;

namespace {

namespace Wire = quelt::TunnelWire;
using Wire::ErrorCode;
using Wire::Operation;
using Wire::Status;
constexpr qint64 maxLine = Wire::maxLine;
constexpr int maxClientsPerUser = 32;
// The core's metrics are some kilobytes; a larger answer is not read on.
constexpr qint64 maxMetrics = 1024 * 1024;
// The core comes up within this many checks, 100 ms apart.
constexpr int interfaceChecks = 150;

// Which build this program is, read once. The file may be replaced while
// this runs; /proc/self/exe stays the running one.
std::optional<QString> ownBuild() {
    static const std::optional<QString> build = Wire::programBuild(u"/proc/self/exe"_s);
    return build;
}

std::optional<uid_t> peerUser(qintptr descriptor) {
    const std::optional<ucred> credentials = quelt::peerCredentials(descriptor);
    if (!credentials) return std::nullopt;
    return credentials->uid;
}

// A request whose member the wire's records refuse; the name is the
// record's own, never a text of the request's.
QString unreadable(const Wire::Refused& member) {
    return u"Непонятный запрос: поле «%1» отсутствует или не того вида."_s.arg(member);
}

// A free loopback port for the core's metrics (the core binds it a moment
// later).
quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// The system's commands where the settings name none (nft: the keeper's).
TunnelService::Settings withDefaults(TunnelService::Settings settings) {
    if (!settings.runner) settings.runner = PolicyRoutes::systemRunner();
    // The addresses, read at every change of the network, from the kernel
    // in this process: no program started for them.
    if (!settings.reader)
        settings.reader = LinkAddresses::answeringAddresses(PolicyRoutes::systemReader());
    return settings;
}

FirewallKeeper::Settings firewallOf(const TunnelService::Settings& settings) {
    return {settings.routes, settings.coreUser.uid, settings.reader, settings.firewall,
            settings.firewallListing};
}

}  // namespace

TunnelService::TunnelService(Settings settings, QObject* parent)
    : QObject(parent),
      settings_(withDefaults(std::move(settings))),
      store_(settings_.stateFolder),
      firewall_(firewallOf(settings_), [this] { return active_ || blocked_; }) {
    connect(&firewall_, &FirewallKeeper::networkChanged, this, &TunnelService::converge);
    connect(&firewall_, &FirewallKeeper::guardRegained, this, &TunnelService::firewallBack);
    connect(&firewall_, &FirewallKeeper::removed, this, [this] {
        if (!active_) setReason(std::nullopt);
    });
    ipv6_ = PolicyRoutes::ipv6Enabled();
    interfaceTimer_.setInterval(100);
    connect(&interfaceTimer_, &QTimer::timeout, this, &TunnelService::waitForInterface);
    restartTimer_.setSingleShot(true);
    connect(&restartTimer_, &QTimer::timeout, this, &TunnelService::launch);
}

TunnelService::~TunnelService() {
    // A service that never had the socket made nothing: what stands is the
    // running service's.
    if (!owner_) return;
    delete acceptor_;
    if (core_) {
        core_->disconnect(this);
        core_->kill();
        core_->waitForFinished(3000);
    }
    // A kept-on tunnel stays closed while the service is away (a restart, a
    // shutdown): its traffic waits for the service, it never goes around;
    // the firewall stays too.
    if (active_ && keptOn() && blocked_)
        PolicyRoutes::run(PolicyRoutes::shut(settings_.routes), settings_.runner);
    else
        tearDown();
}

bool TunnelService::listen() {
    // The socket first: a service that cannot have it touches nothing of
    // the tunnel, the kill switch or the state of the one that runs.
    const bool activated =
        qgetenv("LISTEN_PID").toLongLong() == ::getpid() && qgetenv("LISTEN_FDS") == "1";
    if (activated) {
        listening_ = 3;
        ::fcntl(listening_, F_SETFD, FD_CLOEXEC);
        ::fcntl(listening_, F_SETFL, ::fcntl(listening_, F_GETFL) | O_NONBLOCK);
    } else {
        QDir().mkpath(QFileInfo(settings_.socketPath).absolutePath());
        std::expected<ServiceSocket, QString> claimed = ServiceSocket::claim(settings_.socketPath);
        if (!claimed) {
            std::fprintf(stderr, "vesk-tunneld: %s\n", qPrintable(claimed.error()));
            qCWarning(tunnelLog) << "service cannot listen";
            return false;
        }
        if (const std::optional<pid_t> replaced = claimed->replaced()) {
            std::fprintf(stderr, "vesk-tunneld: took over from the service that ran (pid %d)\n",
                         int(*replaced));
            qCInfo(tunnelLog) << "took over from the service that ran";
        }
        socket_ = std::move(*claimed);
        listening_ = socket_->descriptor();
    }
    owner_ = true;

    // A kept-on tunnel comes back by itself; anything else an earlier run
    // left goes.
    std::optional<StartOptions> kept;
    if (keptOn()) kept = store_.loadStart();
    // The kept start is prepared again under this service's rules: a
    // configuration an older service let through but this one refuses never
    // runs, also not after an update.
    std::optional<quelt::CoreDocument> keptDocument;
    std::expected<QString, PrepareFailure> keptConfig = QString();
    const quint16 keptPort = kept ? freeLoopbackPort() : 0;
    if (kept) {
        keptConfig = prepare(*kept, keptPort, &keptDocument);
        if (!keptConfig) {
            qCWarning(tunnelLog) << "kept-on configuration refused"
                                 << int(keptConfig.error().kind());
            kept.reset();
        }
    }
    if (!kept) {
        store_.forgetStart();
        tearDown();
    }
    firewall_.watch();
    // Listened on only now: whoever reaches the service finds what an
    // earlier run left already gone.
    if (socket_ && !socket_->listen()) {
        std::fprintf(stderr, "vesk-tunneld: %s cannot be listened on\n",
                     qPrintable(settings_.socketPath));
        qCWarning(tunnelLog) << "service cannot listen";
        return false;
    }
    acceptor_ = new QSocketNotifier(qintptr(listening_), QSocketNotifier::Read, this);
    connect(acceptor_, &QSocketNotifier::activated, this, &TunnelService::accept);
    qCInfo(tunnelLog) << "service listening";
    if (kept) {
        qCInfo(tunnelLog) << "kept-on tunnel resumed";
        runningOptions_ = std::move(kept);
        runningConfig_ = std::move(*keptConfig);
        runningDocument_ = std::move(keptDocument);
        metricsPort_ = keptPort;
        active_ = true;
        // It was up before: failures of its core are retried as for any
        // kept-on tunnel, until the user stops it or turns keep-on off.
        cameUp_ = true;
        restarts_ = 0;
        launch();
    }
    return true;
}

bool TunnelService::closeKept(const Settings& settings) {
    const TunnelStore store(settings.stateFolder);
    const std::optional<Wire::Settings> saved = store.load();
    if (!saved || !saved->keepsOn() || !store.loadStart()) return true;
    // The table alone where it can be written: the rules would have the
    // kernel refuse a network whose gateway they do not know (a public one).
    // The service adds them once it starts.
    const FirewallKeeper::Settings firewall = firewallOf(settings);
    if (FirewallKeeper::writeOnce(firewall)) {
        qCInfo(tunnelLog) << "kept-on tunnel closed until the service starts";
        return true;
    }
    // Without a table the rules are the lock: nothing leaves but into the
    // tunnel, which holds it until the service brings the tunnel up.
    const Settings withCommands = withDefaults(settings);
    const PolicyRoutes::OnLink onLink =
        PolicyRoutes::readOnLink(settings.routes, withCommands.reader);
    const Exceptions exceptions{settings.coreUser.uid, onLink.four, onLink.six, onLink.links};
    if (!PolicyRoutes::applyBlock(settings.routes, exceptions, PolicyRoutes::ipv6Enabled(),
                                  withCommands.runner))
        return false;
    qCWarning(tunnelLog) << "kept-on tunnel closed by the routes alone: no firewall, so sockets "
                            "bound to a device are not held";
    return true;
}

void TunnelService::accept() {
    // A few at a wake, then back to the event loop: a peer that reconnects
    // as fast as it is refused would otherwise keep this loop from ever
    // ending, and the allowed user's requests from ever being read. The
    // notifier wakes again while connections wait.
    constexpr int perWake = 32;
    for (int taken = 0; taken < perWake; ++taken) {
        const int connection =
            ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors: a pause, rather than a wake for every
            // connection still waiting.
            if (errno == EMFILE || errno == ENFILE) {
                acceptor_->setEnabled(false);
                QTimer::singleShot(100, acceptor_,
                                   [acceptor = acceptor_] { acceptor->setEnabled(true); });
            }
            return;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(connection)) {
            ::close(connection);
            delete socket;
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<uid_t> user = peerUser(socket->socketDescriptor());
        const bool allowed = user && (*user == 0 || settings_.allowedUsers.contains(*user));
        // Each allowed user has connections of their own to spend: another
        // user's flood never takes a place of theirs, and a refused peer is
        // gone at once instead of lingering until it hangs up.
        if (!allowed || clients_.count(*user) >= maxClientsPerUser) {
            qCWarning(tunnelLog) << "peer refused";
            reply(socket, Wire::refusal(ErrorCode::notAllowed,
                                        u"Этому пользователю подключение не разрешено."_s));
            socket->flush();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        clients_.insert(*user, socket);
        connect(socket, &QObject::destroyed, this,
                [this, user = *user, socket] { clients_.remove(user, socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    }
}

void TunnelService::readFrom(QLocalSocket* socket) {
    while (socket->state() == QLocalSocket::ConnectedState) {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxLine) socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(maxLine + 2);
        if (!line.endsWith('\n')) {
            socket->abort();
            return;
        }
        handle(socket, line);
    }
}

void TunnelService::handle(QLocalSocket* socket, const QByteArray& line) {
    const QJsonObject request = Wire::objectOf(line).value_or(QJsonObject{});
    const std::optional<Operation> operation = Wire::operationOf(request);
    if (!operation) {
        reply(socket, Wire::refusal(ErrorCode::badRequest, u"Непонятный запрос."_s));
        return;
    }
    switch (*operation) {
        case Operation::version:
            reply(socket, Wire::versionAnswer(ownBuild()));
            return;
        case Operation::load: {
            const std::optional<Wire::Settings> saved = store_.load();
            reply(socket, Wire::loadAnswer(saved ? QList{*saved} : QList<Wire::Settings>{}));
            return;
        }
        case Operation::save: {
            const std::expected<Wire::Settings, Wire::Refused> settings = Wire::settingsOf(request);
            if (!settings)
                reply(socket, Wire::refusal(ErrorCode::badRequest, unreadable(settings.error())));
            else if (store_.save(*settings)) {
                keepOnChanged();
                reply(socket, Wire::accepted());
            } else
                reply(socket, Wire::refusal(ErrorCode::badRequest,
                                            u"Настройка подключения не сохранилась."_s));
            return;
        }
        case Operation::start:
            reply(socket, start(request));
            return;
        case Operation::stop:
            stop();
            reply(socket, Wire::accepted());
            return;
        case Operation::watch:
            if (!watchers_.contains(socket)) watchers_.append(socket);
            [[fallthrough]];
        case Operation::status:
            reply(socket, Wire::statusAnswer(statusReport()));
            return;
        case Operation::message:
            ask(socket, request);
            return;
    }
}

void TunnelService::reply(QLocalSocket* socket, const QJsonObject& answer) {
    if (!socket || socket->state() != QLocalSocket::ConnectedState) return;
    socket->write(Wire::line(answer));
}

QJsonObject TunnelService::start(const QJsonObject& request) {
    const std::expected<Wire::StartOptions, Wire::Refused> sent = Wire::optionsOf(request);
    if (!sent) return Wire::refusal(ErrorCode::badRequest, unreadable(sent.error()));
    const std::optional<StartOptions> options = StartOptions::of(*sent);
    if (!CoreLauncher::checkedProgram(settings_.core)) {
        qCWarning(tunnelLog) << "core missing";
        return Wire::refusal(ErrorCode::noCore,
                             u"Ядро подключения не найдено. Установи Xray и попробуй "
                             u"ещё раз."_s);
    }

    const quint16 port = freeLoopbackPort();
    std::optional<quelt::CoreDocument> document;
    std::expected<QString, PrepareFailure> prepared = prepare(*options, port, &document);
    if (!prepared) {
        qCWarning(tunnelLog) << "configuration refused" << int(prepared.error().kind());
        return Wire::refusal(ErrorCode::refusedConfiguration, prepared.error().errorDescription());
    }

    // A running tunnel makes way for the new one; its rules stay, so nothing
    // leaks while the core changes.
    restartTimer_.stop();
    interfaceTimer_.stop();
    if (core_) {
        core_->disconnect(this);
        core_->kill();
        core_->waitForFinished(3000);
        delete core_;
        PolicyRoutes::run(PolicyRoutes::shut(settings_.routes), settings_.runner);
    }
    // An interface of that name that the service did not make for the core
    // would carry the system's traffic to someone else.
    if (!interfaceUsable()) {
        qCWarning(tunnelLog) << "tunnel interface busy";
        end();
        return Wire::refusal(ErrorCode::interfaceBusy, u"Имя туннеля занято другой программой."_s);
    }
    // Without the firewall a program could send around the tunnel: the
    // tunnel does not start at all.
    if (!firewall_.guarded() && !firewall_.write()) {
        end();
        return Wire::refusal(ErrorCode::noFirewall,
                             u"Подключение не запущено: без брандмауэра nftables трафик мог "
                             u"бы пойти мимо туннеля. Установи пакет nftables (ядру нужна его "
                             u"поддержка) и попробуй ещё раз."_s);
    }
    active_ = true;
    runningOptions_ = *options;
    runningConfig_ = std::move(*prepared);
    runningDocument_ = std::move(document);
    metricsPort_ = port;
    restarts_ = 0;
    cameUp_ = false;
    keepStart();
    launch();
    return Wire::accepted();
}

std::expected<QString, PrepareFailure> TunnelService::prepare(
    const StartOptions& options, quint16 port, std::optional<quelt::CoreDocument>* document) {
    // The core's traffic is known by its account, not by a mark: a document
    // that sets one is refused. The interface is the service's, its MTU too.
    const CoreRuntime runtime{settings_.routes.tunName, port, settings_.routes.mtu};
    return CorePreparation::prepare(options, runtime, document);
}

void TunnelService::launch() {
    const std::optional<QString> program = CoreLauncher::checkedProgram(settings_.core);
    if (!active_ || !program) {
        end();
        return;
    }
    if (!interfaceUsable()) {
        qCWarning(tunnelLog) << "tunnel interface busy";
        end();
        return;
    }
    // The firewall first, at every start of the core: whatever became of
    // the table meanwhile, the core starts behind it.
    if (!firewall_.write()) {
        // A kept-on tunnel stays closed by its rules alone, which need no
        // nft, and comes up once the table can be written; the status says
        // why meanwhile. A fresh start is refused where it is asked for.
        if (cameUp_ && keptOn() && holdClosed()) return;
        qCWarning(tunnelLog) << "firewall failed, tunnel ended";
        end();
        return;
    }
    if (!block()) {
        qCWarning(tunnelLog) << "routes failed";
        end();
        return;
    }
    setReason(std::nullopt);
    // The core gets the device open: it needs neither the device node nor
    // any privilege. The service's own copy goes once the core has its own,
    // so that the device is held only while the core runs.
    const int tunnel = TunDevice::openDescriptor(settings_.routes.tunName);
    if (tunnel < 0) {
        qCWarning(tunnelLog) << "tunnel interface cannot be opened";
        end();
        return;
    }
    stopping_ = false;
    connectedDate_.reset();
    setStatus(Status::connecting);
    refreshCoreResolver();
    core_ =
        CoreLauncher::start(*program, settings_.coreUser, runningConfig_.toUtf8(), tunnel, this);
    ::close(tunnel);
    connect(core_, &QProcess::finished, this, &TunnelService::coreEnded);
    connect(core_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) coreEnded();
    });
    qCInfo(tunnelLog) << "core starting";
    interfaceChecks_ = 0;
    interfaceTimer_.start();
}

bool TunnelService::interfaceMadeFor(uid_t owner) const {
    const std::optional<QByteArray> shown = settings_.reader(
        {u"-d"_s, u"-j"_s, u"link"_s, u"show"_s, u"dev"_s, settings_.routes.tunName});
    return shown && TunDevice::madeFor(*shown, owner);
}

bool TunnelService::interfaceOurs() const {
    // Root's, as the service makes it; or the core account's, as an older
    // service made it (a kept-on tunnel across an update), which is made
    // anew before use.
    return interfaceMadeFor(0) || interfaceMadeFor(settings_.coreUser.uid);
}

bool TunnelService::interfaceUsable() const {
    return !TunDevice::exists(settings_.routes.tunName) || interfaceOurs();
}

bool TunnelService::block() {
    const RoutePlan& plan = settings_.routes;
    if (TunDevice::exists(plan.tunName) && !interfaceMadeFor(0))
        PolicyRoutes::run(PolicyRoutes::removeInterface(plan), settings_.runner);
    if (!TunDevice::exists(plan.tunName)) {
        blocked_ = false;
        if (!PolicyRoutes::run(PolicyRoutes::makeInterface(plan), settings_.runner)) return false;
    } else {
        // The interface of an earlier start: brought up with its address again.
        QList<PolicyRoutes::Command> again = PolicyRoutes::makeInterface(plan);
        again.removeFirst();
        if (!PolicyRoutes::run(again, settings_.runner)) return false;
    }
    PolicyRoutes::run(PolicyRoutes::shut(plan), settings_.runner);
    return closeByRules(PolicyRoutes::holds(plan, ipv6_, settings_.reader));
}

bool TunnelService::closeByRules(bool stand) {
    const RoutePlan& plan = settings_.routes;
    // The rules are the other lock: the table never stands in for them.
    // Rules that stand only follow the exceptions. Rules that do not stand
    // even once the missing ones were added back (converge) are put back
    // whole, with everything held unreachable meanwhile.
    if (blocked_ && stand) {
        if (ruledExceptions_ != firewall_.exceptions()) {
            if (!PolicyRoutes::applyExceptions(plan, ruledExceptions_, firewall_.exceptions(),
                                               ipv6_, settings_.runner))
                qCWarning(tunnelLog) << "local networks not updated";
            ruledExceptions_ = firewall_.exceptions();
        }
        return true;
    }
    if (blocked_) qCWarning(tunnelLog) << "routes gone, written again";
    blocked_ = PolicyRoutes::applyBlock(plan, firewall_.exceptions(), ipv6_, settings_.runner);
    ruledExceptions_ = firewall_.exceptions();
    return blocked_;
}

bool TunnelService::holdClosed() {
    // No route through the interface while no core holds it; the rules
    // send everything there, and so nowhere.
    PolicyRoutes::run(PolicyRoutes::shut(settings_.routes), settings_.runner);
    if (!closeByRules(PolicyRoutes::holds(settings_.routes, ipv6_, settings_.reader))) return false;
    qCWarning(tunnelLog) << "kept-on tunnel held closed: no firewall";
    connectedDate_.reset();
    // The rules hold every send that names no device; one bound to a device
    // (SO_BINDTODEVICE, IP_UNICAST_IF, which need no privilege) goes by that
    // device whatever the rules say, and only the table holds it.
    setReason(
        u"Подключение закрыто: брандмауэр nftables не записывается. Обычный трафик "
        u"задержан, но программы, привязанные к сетевому устройству, без него не "
        u"удерживаются и могут выйти мимо туннеля. Проверь, что пакет nftables установлен "
        u"(ядру нужна его поддержка) — подключение продолжится само."_s);
    setStatus(Status::connecting);
    return true;
}

void TunnelService::firewallBack() {
    // A kept-on tunnel held closed for the table comes up now.
    if (active_ && !core_ && reason_ && !restartTimer_.isActive()) launch();
}

void TunnelService::setReason(std::optional<QString> reason) {
    if (reason == reason_) return;
    reason_ = std::move(reason);
    const QJsonObject event = Wire::statusEvent(statusReport());
    watchers_.removeAll(nullptr);
    for (const QPointer<QLocalSocket>& watcher : std::as_const(watchers_)) reply(watcher, event);
}

void TunnelService::refreshCoreResolver() {
    // Written in place: the core's view is this very file, so a later
    // rewrite (the network's servers changed) reaches a running core.
    if (resolver_.available())
        ResolverLink::writeCoreFile(settings_.stateFolder, settings_.resolvedFile,
                                    PolicyRoutes::tunnelResolver());
}

void TunnelService::converge(bool rulesChanged) {
    if (!blocked_) return;
    if (core_) refreshCoreResolver();
    // Whether the rules stand is read again only when someone changed
    // rules: an address alone moves only the local networks' rules.
    const bool stood = !rulesChanged || putBackRules();
    // A network joined gets its rule first: until the table follows, the
    // table drops its traffic. A network left loses its rule only after
    // the table no longer lets it out, so its traffic never goes by a
    // gateway of the main table meanwhile.
    const Exceptions now = firewall_.exceptionsNow();
    if (blocked_ && stood) {
        Exceptions joined = ruledExceptions_;
        for (const QString& prefix : now.onLink4)
            if (!joined.onLink4.contains(prefix)) joined.onLink4.append(prefix);
        for (const QString& prefix : now.onLink6)
            if (!joined.onLink6.contains(prefix)) joined.onLink6.append(prefix);
        // A new link's gateway is checked through the rules the moment its
        // network is configured.
        for (const QString& link : now.links)
            if (!joined.links.contains(link)) joined.links.append(link);
        if (joined != ruledExceptions_ &&
            !PolicyRoutes::applyExceptions(settings_.routes, ruledExceptions_, joined, ipv6_,
                                           settings_.runner))
            qCWarning(tunnelLog) << "local networks not updated";
        ruledExceptions_ = joined;
    }
    firewall_.follow(now);
    if (!closeByRules(stood)) {
        qCWarning(tunnelLog) << "routes failed";
        return;
    }
    // Rules written anew went with the routes through the interface; rules
    // put back may have gone with them (the tunnel's table flushed).
    if (rulesChanged && status_ == Status::connected &&
        !PolicyRoutes::run(PolicyRoutes::open(settings_.routes, ipv6_), settings_.runner))
        qCWarning(tunnelLog) << "routes failed";
}

bool TunnelService::putBackRules() {
    // Every rule of the lock is added again: the kernel refuses one that
    // stands already, so only those someone took away are added, in place,
    // and the rest are never away, not even for a moment. No guard goes
    // before them: the core's own way out is never cut.
    QList<PolicyRoutes::Command> again;
    for (PolicyRoutes::Command command :
         PolicyRoutes::block(settings_.routes, ruledExceptions_, ipv6_)) {
        if (!ipv6_ && command.arguments.value(0) == u"-6") continue;
        command.required = false;
        again.append(command);
    }
    PolicyRoutes::run(again, settings_.runner);
    return PolicyRoutes::holds(settings_.routes, ipv6_, settings_.reader);
}

void TunnelService::waitForInterface() {
    if (!core_ || core_->state() != QProcess::Running) return;
    // The core holds the device from its first moment; it is up once it has
    // read its configuration and serves its metrics, as its own account.
    if (!TunDevice::attached(settings_.routes.tunName) ||
        !MetricsListener::heldBy(settings_.coreUser.uid, metricsPort_)) {
        if (++interfaceChecks_ > interfaceChecks) {
            qCWarning(tunnelLog) << "core did not come up";
            interfaceTimer_.stop();
            core_->kill();
        }
        return;
    }
    interfaceTimer_.stop();
    if (!PolicyRoutes::run(PolicyRoutes::open(settings_.routes, ipv6_), settings_.runner)) {
        qCWarning(tunnelLog) << "routes failed";
        active_ = false;
        core_->kill();
        return;
    }
    const QByteArray name = settings_.routes.tunName.toUtf8();
    resolver_.set(int(::if_nametoindex(name.constData())), PolicyRoutes::tunnelResolver());
    connectedDate_ = QDateTime::currentDateTimeUtc();
    restarts_ = 0;
    cameUp_ = true;
    qCInfo(tunnelLog) << "connected";
    setStatus(Status::connected);
}

void TunnelService::coreEnded() {
    if (!core_) return;
    qCInfo(tunnelLog) << "core ended" << core_->exitCode();
    interfaceTimer_.stop();
    core_->disconnect(this);
    core_->deleteLater();
    core_ = nullptr;
    connectedDate_.reset();

    // A core that never brought its tunnel up would fail the same way on
    // every restart, and the start would never end: it ends now, so the
    // application can tell the user.
    if (!stopping_ && active_ && keptOn() && cameUp_) {
        // The rules stay and the route through the interface goes: the
        // system's traffic is dropped until the core is back.
        PolicyRoutes::run(PolicyRoutes::shut(settings_.routes), settings_.runner);
        const int pause = std::min(60000, settings_.restartPauseMs << std::min(restarts_, 16));
        ++restarts_;
        setStatus(Status::connecting);
        restartTimer_.start(pause);
        return;
    }
    end();
}

void TunnelService::stop() {
    restartTimer_.stop();
    interfaceTimer_.stop();
    active_ = false;
    store_.forgetStart();
    if (core_ && core_->state() != QProcess::NotRunning) {
        stopping_ = true;
        setStatus(Status::disconnecting);
        core_->terminate();
        QTimer::singleShot(3000, core_, [core = core_] { core->kill(); });
        return;
    }
    end();
}

void TunnelService::end() {
    restartTimer_.stop();
    interfaceTimer_.stop();
    active_ = false;
    store_.forgetStart();
    tearDown();
    // A table nft could not remove still holds the machine's traffic: the
    // status says so until it is gone.
    reason_.reset();
    if (firewall_.removing())
        reason_ =
            u"Подключение выключено, но брандмауэр nftables не снимается: сеть закрыта, "
            u"пока он не заработает. Проверь, что пакет nftables установлен."_s;
    setStatus(Status::disconnected);
}

bool TunnelService::keptOn() const {
    const std::optional<Wire::Settings> saved = store_.load();
    return saved && saved->keepsOn();
}

void TunnelService::keepStart() {
    if (active_ && keptOn() && runningOptions_)
        store_.saveStart(*runningOptions_);
    else
        store_.forgetStart();
}

void TunnelService::keepOnChanged() {
    keepStart();
    // Keep-on turned off while the core waits for its restart: the tunnel
    // ends as any unkept one does.
    if (!keptOn() && active_ && !core_) end();
}

void TunnelService::ask(QLocalSocket* socket, const QJsonObject& request) {
    if (!Observatory::isObservatoryAsk(Wire::dataOf(request).value_or(QString()).toUtf8())) {
        reply(socket, Wire::refusal(ErrorCode::badRequest, u"Непонятный запрос."_s));
        return;
    }
    if (status_ != Status::connected) {
        reply(socket, Wire::refusal(ErrorCode::notConnected, u"Подключение не установлено."_s));
        return;
    }
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        network_->setProxy(QNetworkProxy::NoProxy);
    }
    // Another user's listener on the port would answer in the core's name.
    if (!MetricsListener::heldBy(settings_.coreUser.uid, metricsPort_)) {
        qCWarning(tunnelLog) << "metrics port not the core's";
        reply(socket, Wire::refusal(ErrorCode::notConnected, u"Ядро не ответило."_s));
        return;
    }
    QNetworkRequest metrics(QUrl(u"http://127.0.0.1:%1/debug/vars"_s.arg(metricsPort_)));
    metrics.setTransferTimeout(3000);
    QNetworkReply* answer = network_->get(metrics);
    // Read as it comes, and never more than the cap.
    answer->setReadBufferSize(maxMetrics);
    auto body = std::make_shared<QByteArray>();
    const auto take = [answer, body] {
        body->append(answer->read(maxMetrics + 1 - body->size()));
        if (body->size() > maxMetrics) answer->abort();
    };
    connect(answer, &QIODevice::readyRead, this, take);
    const std::optional<quelt::CoreDocument> config = runningDocument_;
    connect(answer, &QNetworkReply::finished, this,
            [this, answer, body, take, config, socket = QPointer<QLocalSocket>(socket)] {
                answer->deleteLater();
                if (answer->error() == QNetworkReply::NoError) take();
                if (answer->error() != QNetworkReply::NoError || body->size() > maxMetrics) {
                    reply(socket, Wire::refusal(ErrorCode::notConnected, u"Ядро не ответило."_s));
                    return;
                }
                const QJsonObject result = config ? Observatory::answer(*body, *config)
                                                  : Observatory::answer(*body, QString());
                reply(socket, Wire::dataAnswer(QString::fromUtf8(
                                  QJsonDocument(result).toJson(QJsonDocument::Compact))));
            });
}

void TunnelService::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    // Every change of status is a look at the table too.
    firewall_.look();
    const QJsonObject event = Wire::statusEvent(statusReport());
    watchers_.removeAll(nullptr);
    for (const QPointer<QLocalSocket>& watcher : std::as_const(watchers_)) reply(watcher, event);
}

Wire::StatusReport TunnelService::statusReport() const {
    return {status_,
            connectedDate_ ? std::optional(connectedDate_->toMSecsSinceEpoch()) : std::nullopt,
            reason_};
}

void TunnelService::tearDown() {
    resolver_.revert();
    PolicyRoutes::remove(settings_.routes, settings_.runner);
    blocked_ = false;
    // Also the table an earlier run left: nothing stays once no tunnel is.
    firewall_.remove();
    // Only the interface made for the core goes; someone else's stays.
    if (TunDevice::exists(settings_.routes.tunName) && interfaceOurs())
        PolicyRoutes::run(PolicyRoutes::removeInterface(settings_.routes), settings_.runner);
}

}  // namespace vesk::tunnel
