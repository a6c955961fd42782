#include "TunnelService.h"

#include "CorePreparation.h"
#include "Observatory.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>

#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(tunnelLog, "app.quelt.mac.tunnel")

namespace vesk::tunnel {

using namespace Qt::StringLiterals;

namespace {

namespace Wire = quelt::TunnelWire;
using Wire::ErrorCode;
using Wire::Operation;
using Wire::Status;
constexpr qint64 maxLine = Wire::maxLine;
constexpr int maxClients = 32;
// The core creates the tunnel interface within this many checks, 100 ms apart.
constexpr int interfaceChecks = 150;

std::optional<uid_t> peerUser(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return credentials.uid;
}

// A free loopback port for the core's metrics (the core binds it a moment
// later).
quint16 freeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

}  // namespace

TunnelService::TunnelService(Settings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), store_(settings_.stateFolder) {
    if (!settings_.runner) settings_.runner = PolicyRoutes::systemRunner();
    interfaceTimer_.setInterval(100);
    connect(&interfaceTimer_, &QTimer::timeout, this, &TunnelService::waitForInterface);
    restartTimer_.setSingleShot(true);
    connect(&restartTimer_, &QTimer::timeout, this, &TunnelService::launch);
}

TunnelService::~TunnelService() {
    if (core_) {
        core_->disconnect(this);
        core_->kill();
        core_->waitForFinished(3000);
    }
    tearDown();
}

bool TunnelService::listen() {
    tearDown();
    server_ = new QLocalServer(this);
    connect(server_, &QLocalServer::newConnection, this, &TunnelService::accept);
    bool listening = false;
    const bool activated =
        qgetenv("LISTEN_PID").toLongLong() == ::getpid() && qgetenv("LISTEN_FDS") == "1";
    if (activated) {
        listening = server_->listen(qintptr(3));
    } else {
        const QString folder = QFileInfo(settings_.socketPath).absolutePath();
        QDir().mkpath(folder);
        QLocalServer::removeServer(settings_.socketPath);
        // Anyone may connect; each peer's user is checked on connection.
        server_->setSocketOptions(QLocalServer::WorldAccessOption);
        listening = server_->listen(settings_.socketPath);
    }
    qCInfo(tunnelLog) << (listening ? "service listening" : "service cannot listen");
    return listening;
}

void TunnelService::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<uid_t> user = peerUser(socket->socketDescriptor());
        const bool allowed = user && (*user == 0 || settings_.allowedUsers.contains(*user));
        if (!allowed || server_->findChildren<QLocalSocket*>().size() > maxClients) {
            qCWarning(tunnelLog) << "peer refused";
            reply(socket, Wire::refusal(ErrorCode::notAllowed,
                                        u"Этому пользователю подключение не разрешено."_s));
            socket->disconnectFromServer();
            continue;
        }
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
            reply(socket, Wire::versionAnswer());
            return;
        case Operation::load: {
            QJsonArray configurations;
            if (std::optional<QJsonObject> saved = store_.load()) configurations.append(*saved);
            reply(socket, Wire::accepted({{u"configurations"_s, configurations}}));
            return;
        }
        case Operation::save:
            if (request.value(u"settings").isObject() && store_.save(Wire::settingsOf(request)))
                reply(socket, Wire::accepted());
            else
                reply(socket, Wire::refusal(ErrorCode::badRequest,
                                            u"Настройка подключения не сохранилась."_s));
            return;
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
    const std::optional<StartOptions> options = StartOptions::fromJson(Wire::optionsOf(request));
    if (!options) return Wire::refusal(ErrorCode::badRequest, u"Непонятный запрос."_s);
    if (!CoreLauncher::checkedProgram(settings_.core)) {
        qCWarning(tunnelLog) << "core missing";
        return Wire::refusal(ErrorCode::noCore,
                             u"Ядро подключения не найдено. Установи Xray и попробуй "
                             u"ещё раз."_s);
    }

    const quint16 port = freeLoopbackPort();
    const CoreRuntime runtime{settings_.routes.tunName, settings_.routes.mark, port};
    std::expected<QString, PrepareFailure> prepared = CorePreparation::prepare(*options, runtime);
    if (!prepared) {
        qCWarning(tunnelLog) << "configuration refused" << int(prepared.error().kind());
        return Wire::refusal(ErrorCode::refusedConfiguration, prepared.error().errorDescription());
    }

    // A running tunnel makes way for the new one.
    restartTimer_.stop();
    interfaceTimer_.stop();
    if (core_) {
        core_->disconnect(this);
        core_->kill();
        core_->waitForFinished(3000);
        delete core_;
        tearDown();
    }
    // An interface of that name that is not the core's would carry the
    // system's traffic to someone else.
    if (interfaceExists()) {
        qCWarning(tunnelLog) << "tunnel interface busy";
        options_.reset();
        setStatus(Status::off);
        return Wire::refusal(ErrorCode::interfaceBusy, u"Имя туннеля занято другой программой."_s);
    }
    options_ = *options;
    runningConfig_ = std::move(*prepared);
    metricsPort_ = port;
    restarts_ = 0;
    cameUp_ = false;
    launch();
    return Wire::accepted();
}

void TunnelService::launch() {
    const std::optional<QString> program = CoreLauncher::checkedProgram(settings_.core);
    if (!options_ || !program) {
        setStatus(Status::off);
        return;
    }
    if (interfaceExists()) {
        qCWarning(tunnelLog) << "tunnel interface busy";
        options_.reset();
        setStatus(Status::off);
        return;
    }
    stopping_ = false;
    connectedDate_.reset();
    setStatus(Status::connecting);
    core_ = CoreLauncher::start(*program, settings_.coreUser, runningConfig_.toUtf8(), this);
    connect(core_, &QProcess::finished, this, &TunnelService::coreEnded);
    connect(core_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) coreEnded();
    });
    qCInfo(tunnelLog) << "core starting";
    interfaceChecks_ = 0;
    interfaceTimer_.start();
}

bool TunnelService::interfaceExists() const {
    const QByteArray name = settings_.routes.tunName.toUtf8();
    return ::if_nametoindex(name.constData()) != 0;
}

void TunnelService::waitForInterface() {
    if (!core_ || core_->state() != QProcess::Running) return;
    if (!interfaceExists()) {
        if (++interfaceChecks_ > interfaceChecks) {
            qCWarning(tunnelLog) << "core made no tunnel interface";
            interfaceTimer_.stop();
            options_.reset();
            core_->kill();
        }
        return;
    }
    interfaceTimer_.stop();
    if (!PolicyRoutes::apply(settings_.routes, settings_.runner)) {
        qCWarning(tunnelLog) << "routes failed";
        options_.reset();
        core_->kill();
        return;
    }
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
    tearDown();
    connectedDate_.reset();

    // A core that never brought its tunnel up would fail the same way on
    // every restart, and the start would never end: it ends now, so the
    // application can tell the user.
    const std::optional<QJsonObject> saved = store_.load();
    const bool keepOn = saved && TunnelStore::keepOn(*saved);
    if (!stopping_ && options_ && keepOn && cameUp_) {
        const int pause = std::min(60000, settings_.restartPauseMs << std::min(restarts_, 16));
        ++restarts_;
        setStatus(Status::connecting);
        restartTimer_.start(pause);
        return;
    }
    options_.reset();
    setStatus(Status::off);
}

void TunnelService::stop() {
    restartTimer_.stop();
    interfaceTimer_.stop();
    options_.reset();
    if (core_ && core_->state() != QProcess::NotRunning) {
        stopping_ = true;
        setStatus(Status::disconnecting);
        core_->terminate();
        QTimer::singleShot(3000, core_, [core = core_] { core->kill(); });
        return;
    }
    tearDown();
    setStatus(Status::off);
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
    QNetworkRequest metrics(QUrl(u"http://127.0.0.1:%1/debug/vars"_s.arg(metricsPort_)));
    metrics.setTransferTimeout(3000);
    QNetworkReply* answer = network_->get(metrics);
    const QString config = runningConfig_;
    connect(answer, &QNetworkReply::finished, this,
            [this, answer, config, socket = QPointer<QLocalSocket>(socket)] {
                answer->deleteLater();
                if (answer->error() != QNetworkReply::NoError) {
                    reply(socket, Wire::refusal(ErrorCode::notConnected, u"Ядро не ответило."_s));
                    return;
                }
                const QJsonObject result = Observatory::answer(answer->read(maxLine), config);
                reply(socket,
                      Wire::accepted({{u"data"_s, QString::fromUtf8(QJsonDocument(result).toJson(
                                                      QJsonDocument::Compact))}}));
            });
}

void TunnelService::setStatus(Status status) {
    if (status == status_) return;
    status_ = status;
    const QJsonObject event = Wire::statusEvent(statusReport());
    watchers_.removeAll(nullptr);
    for (const QPointer<QLocalSocket>& watcher : std::as_const(watchers_)) reply(watcher, event);
}

Wire::StatusReport TunnelService::statusReport() const {
    return {status_,
            connectedDate_ ? std::optional(connectedDate_->toMSecsSinceEpoch()) : std::nullopt};
}

void TunnelService::tearDown() {
    PolicyRoutes::remove(settings_.routes, settings_.runner);
}

}  // namespace vesk::tunnel
