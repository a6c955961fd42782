/*
 * Runs the tunnel service against a copied fake core and lets a test look at what the two leave on
 * the machine. install() must come first, since it sets core_, the path from which the start
 * command, the failure marker and the received configuration's place are all derived. start(),
 * stop(), silence() and speakAgain() then trade one socket path between the real service and a
 * mute listener. The remaining checks read files or the output of the ip program.
 */
#include "TunnelRig.h"

#include "Isolation.h"
#include "RunningProgram.h"
#include "Wait.h"
#include "daemon/CoreAccount.h"
#include "network/PolicyRoutes.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace vesk::e2e {

namespace {

// A failed command and one that prints nothing both give an empty array, and the checks at the end
// of the file take either as absence.
QByteArray ip(const QStringList& arguments) {
    QProcess process;
    process.start(tunnel::PolicyRoutes::ipProgram(), arguments);
    process.waitForFinished(10000);
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

QString tableText() {
    return QString::number(tunnel::PolicyRoutes::standardPlan().table);
}

}  // namespace

QString TunnelRig::socketPath() {
    return u"/run/vesk/tunnel.sock"_s;
}

QString TunnelRig::install() {
    if (tunnel::PolicyRoutes::ipProgram().isEmpty()) return u"no ip program (iproute2)"_s;
    const QString folder = Isolation::root() + u"/core"_s;
    if (!QDir().mkpath(folder)) return u"no core folder"_s;
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    core_ = folder + u"/xray"_s;
    // QFile::copy does not overwrite, so a second install() under the same root ends here.
    if (!QFile::copy(QStringLiteral(VESK_FAKE_CORE), core_)) return u"no fake core"_s;
    ::chmod(QFile::encodeName(core_).constData(), 0755);
    const QString received = core_ + u".received"_s;
    QDir().mkpath(received);
    // The core runs as its own account, which the service makes when it is
    // missing; it is made here first so that the core can write what it got.
    const std::expected<tunnel::CoreUser, QString> account =
        tunnel::CoreAccount::ensure(tunnel::CoreAccount::standardName());
    if (!account) return u"no core account (useradd)"_s;
    // The folder goes to the core's account before it is closed to others with 0700; left with its
    // creator, the core could not write its configuration there.
    if (::chown(QFile::encodeName(received).constData(), account->uid, account->gid) != 0)
        return u"chown"_s;
    ::chmod(QFile::encodeName(received).constData(), 0700);
    return {};
}

TunnelRig::~TunnelRig() {
    stop();
}

// Expects no service of this rig to be running, because service_ is overwritten. A spawned process
// may not listen yet, so success means a connection was accepted within about 10 seconds.
bool TunnelRig::start() {
    QFile::remove(socketPath());
    service_ = Isolation::spawn({QStringLiteral(VESK_TUNNELD), u"--socket"_s, socketPath(),
                                 u"--state"_s, Isolation::root() + u"/state"_s, u"--core"_s, core_,
                                 u"--allow-uid"_s, u"0"_s});
    return quelt::test::waitFor(
        [this] {
            // A fresh socket for each try, given 200 ms to connect.
            QLocalSocket probe;
            probe.connectToServer(socketPath());
            return probe.waitForConnected(200);
        },
        10000);
}

void TunnelRig::stop() {
    Isolation::stop(service_);
    service_ = 0;
}

// The path must be free before listen(), which fails on an existing socket file, and the access
// option has to be set before listening to apply.
void TunnelRig::silence() {
    stop();
    QFile::remove(socketPath());
    silent_ = std::make_unique<QLocalServer>();
    silent_->setSocketOptions(QLocalServer::WorldAccessOption);
    silent_->listen(socketPath());
    QObject::connect(silent_.get(), &QLocalServer::newConnection, silent_.get(), [this] {
        // Reads what comes and answers nothing.
        while (QLocalSocket* socket = silent_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [socket] { socket->readAll(); });
            // The server owns its sockets; these guarded pointers turn null when it deletes them.
            held_.append(socket);
        }
    });
}

// Destroying the listener also closes the connections it held, so waiting clients see a disconnect
// before the service returns.
bool TunnelRig::speakAgain() {
    silent_.reset();
    held_.clear();
    return start();
}

// The file's existence is the signal; it stays empty.
void TunnelRig::setCoreFails(bool fails) {
    const QString marker = core_ + u".fail"_s;
    if (fails) {
        QFile file(marker);
        file.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(marker);
    }
}

// An absent file and one that does not parse as a JSON object both give an empty object.
QJsonObject TunnelRig::receivedConfig() const {
    QFile file(core_ + u".received/config.json"_s);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Call before a new connection, so that an earlier configuration is not mistaken for its own.
void TunnelRig::forgetReceived() {
    QFile::remove(core_ + u".received/config.json"_s);
}

pid_t TunnelRig::corePid() const {
    return quelt::test::runningPid(core_);
}

bool TunnelRig::interfaceUp() const {
    return !ip({u"link"_s, u"show"_s, u"dev"_s, tunnel::PolicyRoutes::standardPlan().tunName})
                .isEmpty();
}

bool TunnelRig::rulesLeft() const {
    return ip({u"-4"_s, u"rule"_s, u"show"_s}).contains(tableText().toLatin1());
}

// IPv4 only, like rulesLeft(). A table that is empty and one the kernel does not know both count
// as no routes.
bool TunnelRig::routesLeft() const {
    return !ip({u"-4"_s, u"route"_s, u"show"_s, u"table"_s, tableText()}).trimmed().isEmpty();
}

}  // namespace vesk::e2e
