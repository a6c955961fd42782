#include "WebHelper.h"

#include "base/Overloaded.h"
#include "wire/HelperLog.h"

#include "site/SiteCookies.h"

#include "BundledPrograms.h"
#include "PeerCredentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

namespace Wire = HelperWire;

// A fresh, unguessable socket path in the user's own runtime folder.
QString channelPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    const quint64 salt = QRandomGenerator::system()->generate64();
    return QDir(folder).filePath(u"vesk-web-%1-%2"_s.arg(QCoreApplication::applicationPid())
                                     .arg(salt, 16, 16, QLatin1Char('0')));
}

// How the helper ended, for the line on the program's error output.
QString howItEnded(const QProcess& process) {
    if (process.exitStatus() == QProcess::CrashExit)
        return process.exitCode() > 0 ? u"сигнал %1"_s.arg(process.exitCode()) : u"аварийно"_s;
    return u"код %1"_s.arg(process.exitCode());
}

void tellTerminal(const QString& line) {
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

WebHelper::WebHelper(QString program, QObject* parent)
    : WebHelper(std::move(program), nullptr, quelt::Sleeper::system(), parent) {}

WebHelper::WebHelper(QString program, SiteCookies* cookies, std::shared_ptr<quelt::Sleeper> sleeper,
                     QObject* parent)
    : QObject(parent),
      program_(std::move(program)),
      cookies_(cookies ? cookies : &SiteCookies::shared()),
      sleeper_(std::move(sleeper)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(1);
    connect(&server_, &QLocalServer::newConnection, this, &WebHelper::accept);
}

WebHelper::~WebHelper() {
    if (channel_) channel_->disconnect(this);
    if (process_) {
        process_->disconnect(this);
        // Without its channel the helper closes its windows, cancels its
        // downloads and ends; one that does not is ended here.
        if (channel_) channel_->close();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(1000);
        }
    }
}

QString WebHelper::defaultProgram() {
    return platform::BundledPrograms::webHelper();
}

bool WebHelper::isRunning() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 WebHelper::processId() const {
    return isRunning() ? process_->processId() : 0;
}

void WebHelper::send(const HelperWire::ToHelper& message) {
    if (channel_ && channel_->isOpen()) {
        channel_->send(message);
        ++sent_;
        return;
    }
    waiting_.append(message);
    wanted_ = true;
    if (!isRunning()) start();
}

void WebHelper::prepare() {
    if (!isRunning()) start();
}

void WebHelper::tell(const HelperWire::ToHelper& message) {
    if (channel_ && channel_->isOpen()) {
        channel_->send(message);
        ++sent_;
    } else if (isRunning()) {
        waiting_.append(message);
    }
}

void WebHelper::start() {
    if (!QFileInfo(program_).isExecutable()) {
        qCWarning(logHelper) << "the web helper is missing:" << program_;
        waiting_.clear();
        emit ended();
        emit answered(-1);
        return;
    }
    server_.close();
    const QString path = channelPath();
    if (!server_.listen(path)) {
        qCWarning(logHelper) << "no channel for the web helper:" << server_.errorString();
        waiting_.clear();
        emit ended();
        emit answered(-1);
        return;
    }
    auto* process = new QProcess(this);
    process->setProgram(program_);
    process->setArguments({u"--channel"_s, server_.fullServerName()});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    connect(process, &QProcess::finished, this, [this, process] { processEnded(process); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        qCWarning(logHelper) << "the web helper did not start:" << process->errorString();
        if (process == process_) stop();
        process->deleteLater();
    });
    process_ = process;
    process->start();
}

void WebHelper::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        const std::optional<ucred> peer = quelt::peerCredentials(socket->socketDescriptor());
        // Only the helper started here speaks for the windows; anyone else
        // of the user's who found the path is turned away.
        if (channel_ || !process_ || !peer || peer->pid != process_->processId()) {
            qCWarning(logHelper) << "a stranger reached the web helper's channel";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        server_.close();
        channel_ = new TrayChannel(socket, this);
        channel_->onReceived = [this](const HelperWire::ToTray& message) { dispatch(message); };
        connect(channel_, &HelperChannel::ended, this, [this] {
            // A helper that broke its channel holds windows nobody can
            // reach: it is ended, and its end is a death.
            if (process_ && process_->state() != QProcess::NotRunning)
                process_->kill();
            else
                stop();
        });
        sent_ = 0;
        for (const HelperWire::ToHelper& message : std::exchange(waiting_, {})) {
            channel_->send(message);
            ++sent_;
        }
    }
}

// The helper has nothing open and has read every message sent: it ends when
// its channel closes. One that does not end on its own is ended.
void WebHelper::retire() {
    if (!process_) return;
    channel_->disconnect(this);
    channel_->close();
    channel_->deleteLater();
    channel_ = nullptr;
    retiring_ = true;
    wanted_ = false;
    // Ended well: a later death is started again.
    revived_ = false;
    QTimer::singleShot(retireWait, process_.data(), [process = process_] {
        if (process && process->state() != QProcess::NotRunning) process->kill();
    });
}

void WebHelper::processEnded(QProcess* process) {
    process->deleteLater();
    if (process != process_) return;
    if (retiring_ && wanted_) {
        // Asked for while it ended: its windows were all closed already, and
        // what waits goes to a fresh helper.
        process_ = nullptr;
        retiring_ = wanted_ = false;
        start();
        return;
    }
    if (retiring_) {
        stop();
        return;
    }
    // It died: ended by a signal, or by itself while it still had its
    // channel (a helper ends only once the program has closed that).
    const QString how = howItEnded(*process);
    if (revived_) {
        tellTerminal(
            u"Vesk: процесс окон кинозала и ускорителя (vesk-web) снова завершился (%1); "
            u"его окна закрыты."_s.arg(how));
        revived_ = false;
        stop();
        emit failedAgain();
        return;
    }
    // What had not reached it yet goes to the fresh one; what it was asked
    // and never answered is answered empty. The owners of its windows ask
    // for them again, which starts the fresh one; a helper that held
    // nothing is started by the next window asked for.
    const QList<HelperWire::ToHelper> unsent = waiting_;
    forget();
    emit answered(-1);
    waiting_ = unsent;
    revived_ = true;
    emit restarted();
    if (!waiting_.isEmpty() && !isRunning()) start();
    if (!isRunning()) {
        revived_ = false;
        tellTerminal(
            u"Vesk: процесс окон кинозала и ускорителя (vesk-web) завершился (%1)."_s.arg(how));
        return;
    }
    tellTerminal(
        u"Vesk: процесс окон кинозала и ускорителя (vesk-web) завершился (%1); "
        u"запускаю его снова."_s.arg(how));
}

void WebHelper::forget() {
    if (channel_) {
        channel_->disconnect(this);
        channel_->deleteLater();
        channel_ = nullptr;
    }
    process_ = nullptr;
    server_.close();
    waiting_.clear();
    retiring_ = wanted_ = false;
}

void WebHelper::stop() {
    const bool wasUp = process_ || channel_;
    forget();
    if (!wasUp) return;
    emit ended();
    emit answered(-1);
}

void WebHelper::dispatch(const HelperWire::ToTray& message) {
    std::visit(
        quelt::Overloaded{
            [this](const Wire::Cookies& told) {
                QList<QNetworkCookie> cookies;
                for (const QString& raw : told.cookies)
                    cookies += QNetworkCookie::parseCookies(raw.toUtf8());
                cookies_->set(cookies);
                emit cookiesTold();
            },
            [this](const Wire::Command& command) {
                emit commandChosen(command.action,
                                   command.path ? QVariant(*command.path) : QVariant());
            },
            [this](const Wire::Idle& idle) {
                if (idle.read == sent_) retire();
            },
            [this](const Wire::SiteDataWiped& wiped) { emit answered(wiped.id); },
            [this](const Wire::PartOf<Wire::CinemaNews> auto& news) { emit cinemaNews(news); },
            [this](const Wire::PartOf<Wire::BoosterNews> auto& news) { emit boosterNews(news); },
        },
        message);
}

QCoro::Task<void> WebHelper::signOut(CinemaSignOut::Options options) {
    QPointer<WebHelper> self(this);
    QPointer<SiteCookies> cookies(cookies_);
    // The helper's answer (or its end) cuts the wait short.
    const quelt::CancelToken told;
    const QMetaObject::Connection answer =
        connect(this, &WebHelper::cookiesTold, this, [told] { told.cancel(); });
    const QMetaObject::Connection gone =
        connect(this, &WebHelper::ended, this, [told] { told.cancel(); });
    const QMetaObject::Connection again =
        connect(this, &WebHelper::restarted, this, [told] { told.cancel(); });
    send(Wire::SendCookies{});
    const std::shared_ptr<quelt::Sleeper> sleeper = sleeper_;
    co_await sleeper->sleep(cookieWait, told);
    if (!self || !cookies) co_return;
    disconnect(answer);
    disconnect(gone);
    disconnect(again);
    co_await CinemaSignOut::run(cookies->cookies(), {}, std::move(options));
    if (!self) co_return;
    const int id = ++nextRequest_;
    send(Wire::WipeSiteData{id});
    // A helper that could not start has answered already.
    if (!isRunning()) co_return;
    while (self) {
        const int done = co_await qCoro(this, &WebHelper::answered);
        if (done == id || done < 0) co_return;
    }
}

}  // namespace vesk
