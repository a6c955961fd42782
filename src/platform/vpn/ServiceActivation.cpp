#include "ServiceActivation.h"

#include "BundledPrograms.h"
#include "base/SettingsKeys.h"
#include "tunnel/TunnelLog.h"
#include "tunnel/TunnelWire.h"
#include "vpn/ServiceProbe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <unistd.h>

#if __has_include("ServiceProgramHash.h")
#include "ServiceProgramHash.h"
#else
namespace vesk::platform {
// Without the program's build there is nothing to check against: the
// installation refuses.
inline constexpr char serviceProgramSha256[] = "";
}  // namespace vesk::platform
#endif

namespace vesk::platform {

using namespace Qt::StringLiterals;
namespace Wire = quelt::TunnelWire;
using quelt::tunnelLog;
using Wire::ErrorCode;

namespace {

// pkexec's own exit codes.
constexpr int dialogDismissed = 126;
constexpr int notAuthorized = 127;

int exitCode(Wire::InstallExit exit) {
    return int(exit);
}

QString exitText(Wire::InstallExit exit) {
    return QString::number(exitCode(exit));
}

// What pkexec runs as root: the system's shell with this fixed text, and
// only root-owned system tools in it. The program beside this application
// lies in a folder its user can write, so it is never run from there: it is
// copied into a fresh folder only root can enter, its hash is checked on the
// copy, and only then the copy runs its installation step. Every path is an
// argument of the text ($1 the program, $2 its hash, $3 the core, $4 the
// installation folder), never part of it. The text's own refusals are the
// installation step's codes: %1 a failed copy, %2 another program, %3 an
// installation folder (or its parent) that is a link or that someone other
// than root owns or may write, which the copy would follow or could be
// swapped in.
QString installScript() {
    static const QString script =
        QStringLiteral(
            "PATH=/usr/sbin:/usr/bin:/sbin:/bin\n"
            "set -u\n"
            "program=$1 hash=$2 core=$3 folder=$4\n"
            "case $hash in *[!0-9a-f]*) exit %2 ;; esac\n"
            "[ ${#hash} -eq 64 ] || exit %2\n"
            "for dir in \"${folder%/*}\" \"$folder\"; do\n"
            "  [ -L \"$dir\" ] && exit %3\n"
            "  [ -e \"$dir\" ] || continue\n"
            "  [ -d \"$dir\" ] && [ \"$(stat -c %u -- \"$dir\")\" = 0 ] || exit %3\n"
            "  [ $(( 0$(stat -c %a -- \"$dir\") & 022 )) -eq 0 ] || exit %3\n"
            "done\n"
            "umask 022\n"
            "mkdir -p -- \"$folder\" && chown root:root -- \"$folder\" && chmod 0755 -- "
            "\"$folder\" || exit %1\n"
            "staged=$(mktemp -d -- \"$folder/.install.XXXXXXXX\") || exit %1\n"
            "trap 'rm -rf -- \"$staged\"' EXIT\n"
            "cp -- \"$program\" \"$staged/vesk-tunneld\" || exit %1\n"
            "printf '%s  %s\\n' \"$hash\" \"$staged/vesk-tunneld\" | sha256sum --check --status "
            "|| exit %2\n"
            "chmod 0755 -- \"$staged/vesk-tunneld\" || exit %1\n"
            "\"$staged/vesk-tunneld\" --install --core \"$core\" --sha256 \"$hash\"\n")
            .arg(exitText(Wire::InstallExit::copyFailed),
                 exitText(Wire::InstallExit::programMismatch),
                 exitText(Wire::InstallExit::folderUnsafe));
    return script;
}

TunnelError serviceError(ErrorCode code, const QString& description) {
    return {ServiceActivation::serviceDomain(), qint64(code), description};
}

// The service's answer as the log tells it: no build, a build, or none.
QString told(const ServiceProbe::Found& found) {
    if (!found.runs) return u"no service on the socket"_s;
    if (!found.report) return u"the service runs without telling a build it shares"_s;
    return u"the service answers as build "_s + found.report->build.value_or(u"(none)"_s);
}

// Whether the service that told `report` is the one to keep: the build of
// the program this application would install, or any build when there is
// no such program to put in its place.
bool keeps(const Wire::VersionReport& report, const std::optional<QString>& build) {
    return !build || report.build == build;
}

}  // namespace

QString ServiceActivation::serviceDomain() {
    return Wire::errorDomain.toString();
}

QStringList ServiceActivation::commandsIn(const QString& sentence) {
    // Each command starts at the installation folder and runs to the dash
    // that ends it in the sentence (or to the sentence's end).
    const QString start = Wire::installFolder.toString() + u'/';
    static const QString dash = u" — "_s;
    QStringList commands;
    qsizetype from = sentence.indexOf(start);
    while (from >= 0) {
        qsizetype end = sentence.indexOf(dash, from);
        if (end < 0) end = sentence.size();
        QString command = sentence.mid(from, end - from).trimmed();
        if (command.endsWith(u'.')) command.chop(1);
        if (!command.isEmpty()) commands.append(command);
        from = sentence.indexOf(start, end);
    }
    return commands;
}

ServiceActivation::ServiceActivation(QString socketPath, QObject* parent)
    : ExtensionActivation(parent),
      socketPath_(std::move(socketPath)),
      installer_(&ServiceActivation::approvedInstall),
      installedProgram_(Wire::installFolder.toString() + u"/vesk-tunneld"_s) {}

void ServiceActivation::submitActivation(const QString&) {
    // One installation at a time; a second request waits for the first's
    // signals like the first does. While the first waits for the user, the
    // second is the user's press that lets it ask for the password.
    if (running_) {
        if (awaitingPress_) {
            awaitingPress_ = false;
            emit approvalPressed();
        }
        return;
    }
    running_ = true;
    activate();
}

std::optional<QString> ServiceActivation::serviceProgram() {
    return BundledPrograms::tunnelService();
}

QCoro::Task<std::optional<QString>> ServiceActivation::buildOf(QString program) {
    // Made in a statement of its own: this compiler destroys a closure made
    // inside an awaited expression twice.
    auto hashing = QtConcurrent::run(&Wire::programBuild, program);
    const std::optional<QString> build = co_await hashing;
    co_return build;
}

std::optional<QString> ServiceActivation::programToInstall() const {
    return program_ ? program_ : serviceProgram();
}

QCoro::Task<std::optional<QString>> ServiceActivation::bundledBuild() {
    const std::optional<QString> program = programToInstall();
    if (!program) co_return std::nullopt;
    const std::optional<QString> build = co_await buildOf(*program);
    co_return build;
}

void ServiceActivation::checkInstalled() {
    check();
}

QCoro::Task<void> ServiceActivation::check() {
    QPointer<ServiceActivation> self(this);
    const std::optional<QString> build = co_await bundledBuild();
    if (!self) co_return;
    const ServiceProbe::Found found = co_await ServiceProbe::ask(socketPath_);
    if (!self) co_return;
    // A service that is not there is installed at the next connect; nothing
    // is due before.
    if (!found.report) co_return;
    const bool kept = keeps(*found.report, build);
    // A card that waits for the press goes by itself once the service it
    // would install answers: the activation goes on as after a press, and
    // finds it.
    if (kept && running_ && awaitingPress_) {
        qCInfo(tunnelLog).noquote() << "the service answers while the card waits:" << told(found);
        awaitingPress_ = false;
        emit approvalPressed();
        co_return;
    }
    // The command to start the service by hand has done its work once our
    // build answers: that failure ends.
    if (kept && startByHandDue_ && !running_) {
        qCInfo(tunnelLog).noquote() << "the service started by hand answers:" << told(found);
        startByHandDue_ = false;
        emit updateDue(false);
        if (!self) co_return;
        emit finished(completed);
        co_return;
    }
    // The build this application installed, waiting for the user to start
    // it by hand, is no update still due.
    bool waitsForHand = false;
    if (!kept) {
        waitsForHand = co_await installedHere(build);
        if (!self) co_return;
    }
    emit updateDue(!kept && !waitsForHand);
}

bool ServiceActivation::systemdRuns() const {
    return QFileInfo::exists(systemdFolder_);
}

QCoro::Task<bool> ServiceActivation::installedHere(std::optional<QString> build) {
    if (!build) co_return false;
    if (installedBuild_ != build && settings_) {
        const QVariant stored = settings_->value(quelt::SettingsKeys::installedService);
        if (stored.typeId() == QMetaType::QString && stored.toString() == *build)
            installedBuild_ = build;
    }
    if (installedBuild_ != build) co_return false;
    QPointer<ServiceActivation> self(this);
    const std::optional<QString> onDisk = co_await buildOf(installedProgram_);
    if (!self) co_return false;
    if (onDisk == build) co_return true;
    // Removed or replaced since: what was installed is no longer known.
    qCInfo(tunnelLog).noquote()
        << "the installed service program is no longer the build installed here";
    rememberInstalled(std::nullopt);
    co_return false;
}

void ServiceActivation::rememberInstalled(const std::optional<QString>& build) {
    installedBuild_ = build;
    if (!settings_) return;
    if (build)
        settings_->setValue(quelt::SettingsKeys::installedService, *build);
    else
        settings_->remove(quelt::SettingsKeys::installedService);
    settings_->sync();
}

QStringList ServiceActivation::installArguments(const QString& program, const QString& core) {
    return {u"/bin/sh"_s,
            u"-c"_s,
            installScript(),
            u"vesk-install"_s,
            program,
            QString::fromLatin1(serviceProgramSha256),
            core,
            Wire::installFolder.toString()};
}

bool ServiceActivation::coreInstalled(const QString& core) {
    if (core.startsWith(u'/')) return QFileInfo::exists(core);
    if (core.isEmpty() || core.contains(u'/')) return false;
    for (const QString& folder : {u"/usr/local/bin/"_s, u"/usr/bin/"_s, u"/bin/"_s})
        if (QFileInfo::exists(folder + core)) return true;
    return false;
}

QString ServiceActivation::startByHand(uint uid) {
    return Wire::installFolder.toString() + u"/vesk-tunneld --allow-uid "_s + QString::number(uid);
}

QString ServiceActivation::startItYourself(uint uid) {
    return u"Служба подключения установлена, но systemd здесь не запускает её. Запусти её от "
           u"имени root: %1 — и подключись снова."_s.arg(startByHand(uid));
}

QString ServiceActivation::replaceItYourself(uint uid) {
    // One command: the new service takes the socket over and the older one
    // ends as a service manager ends it, so a kept-on tunnel stays closed
    // in between and comes back on the new one. Stopping the older one
    // first would lift its lock and forget the kept start.
    return u"Служба подключения обновлена, но systemd здесь не перезапускает её, и прежняя служба "
           u"ещё работает. Запусти новую от имени root: %1 — она сменит прежнюю, не открывая "
           u"сеть в промежутке. Если подключение не вернётся само, подключись снова."_s.arg(
               startByHand(uid));
}

QCoro::Task<std::optional<int>> ServiceActivation::approvedInstall(QString program, QString core) {
    // pkexec as the system's PATH finds it.
    const QString pkexec = QStandardPaths::findExecutable(u"pkexec"_s);
    if (pkexec.isEmpty()) co_return std::nullopt;
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(pkexec, installArguments(program, core));
    if (!process->waitForStarted(5000)) {
        process->deleteLater();
        co_return std::nullopt;
    }
    co_await qCoro(process, &QProcess::finished);
    const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    process->deleteLater();
    co_return code;
}

std::optional<TunnelError> ServiceActivation::installFailure(std::optional<int> code) {
    const auto service = [](ErrorCode c, const QString& words) { return serviceError(c, words); };
    if (!code)
        return service(ErrorCode::pkexecMissing,
                       u"Для установки подключения нужен pkexec: установи пакет pkexec "
                       u"и попробуй ещё раз."_s);
    switch (*code) {
        case dialogDismissed:
            return TunnelError{TunnelError::extensionDomain(), TunnelError::requestCanceled, {}};
        case notAuthorized:
            return TunnelError{
                TunnelError::extensionDomain(), TunnelError::authorizationRequired, {}};
        default:
            break;
    }
    switch (Wire::InstallExit(*code)) {
        case Wire::InstallExit::installed:
            return std::nullopt;
        case Wire::InstallExit::notRoot:
            return service(ErrorCode::installFailed,
                           u"Служба подключения не установилась: установка шла без прав "
                           u"администратора. Попробуй ещё раз и введи пароль администратора в "
                           u"окне установки."_s);
        case Wire::InstallExit::copyFailed:
            return service(ErrorCode::installFailed,
                           u"Служба подключения не установилась: её программа не скопировалась "
                           u"в %1. Проверь, что на диске есть место, и попробуй ещё раз."_s.arg(
                               Wire::installFolder.toString()));
        case Wire::InstallExit::systemdFailed:
            return service(ErrorCode::installFailed,
                           u"Служба подключения скопирована, но systemd не включил её. "
                           u"Посмотри причину командой systemctl status vesk-tunneld.socket "
                           u"и попробуй ещё раз."_s);
        case Wire::InstallExit::coreMissing:
            return service(ErrorCode::noCore,
                           u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s);
        case Wire::InstallExit::programMismatch:
            return service(ErrorCode::programMissing,
                           u"Служба подключения рядом с Vesk не от этой версии Vesk. "
                           u"Переустанови Vesk."_s);
        case Wire::InstallExit::coreUnsafe:
            return service(ErrorCode::unsafeCore,
                           u"Ядро подключения небезопасно: его может подменить не только "
                           u"администратор. Установи Xray от имени root в /usr/local/bin и "
                           u"попробуй ещё раз."_s);
        case Wire::InstallExit::folderUnsafe:
            return service(ErrorCode::installFailed,
                           u"Папка службы подключения %1 небезопасна: это ссылка или её может "
                           u"менять не только администратор. Удали её от имени root и попробуй "
                           u"ещё раз."_s.arg(Wire::installFolder.toString()));
    }
    return service(ErrorCode::installFailed,
                   u"Служба подключения не установилась (код %1). Попробуй ещё раз."_s.arg(*code));
}

QCoro::Task<bool> ServiceActivation::serviceAnswers(int waitMs, std::optional<QString> build) {
    QPointer<ServiceActivation> self(this);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const ServiceProbe::Found found = co_await ServiceProbe::ask(socketPath_);
        if (!self) co_return false;
        if (found.report && keeps(*found.report, build)) co_return true;
        if (clock.elapsed() >= waitMs) co_return false;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(250);
        co_await pause;
        if (!self) co_return false;
    }
}

QCoro::Task<void> ServiceActivation::activate() {
    QPointer<ServiceActivation> self(this);
    const auto complete = [this] {
        running_ = false;
        startByHandDue_ = false;
        emit updateDue(false);
        emit finished(completed);
    };
    const auto fail = [this](TunnelError error) {
        running_ = false;
        qCInfo(tunnelLog).noquote()
            << "activation failed:" << error.domain << error.code << error.description;
        emit failed(std::move(error));
    };
    const auto byHand = [this, &fail](const QString& sentence) {
        startByHandDue_ = true;
        fail(serviceError(ErrorCode::serviceSilent, sentence));
    };

    // The build to keep is the one this application would install; the
    // service is asked only after, so that its answer is the latest. A
    // service that took the connection is waited for, however slow.
    const std::optional<QString> build = co_await bundledBuild();
    if (!self) co_return;
    // Asked in a statement of its own, as in buildOf(): the closure must not
    // be made inside the awaited expression.
    QCoro::Task<ServiceProbe::Found> asking = ServiceProbe::ask(socketPath_, [self] {
        if (self) emit self->slowChanged(true);
    });
    const ServiceProbe::Found found = co_await std::move(asking);
    if (!self) co_return;
    emit slowChanged(false);
    if (!self) co_return;
    qCInfo(tunnelLog).noquote() << "activation:" << told(found);
    if (found.report && keeps(*found.report, build)) {
        complete();
        co_return;
    }
    // This application installed its build already, and only the user can
    // start it: the same words again, no second password, also after a
    // restart of the application.
    bool waitsForHand = false;
    if (!systemdRuns() && (!found.runs || found.report)) {
        waitsForHand = co_await installedHere(build);
        if (!self) co_return;
    }
    if (waitsForHand) {
        emit updateDue(false);
        if (!self) co_return;
        byHand(found.report ? replaceItYourself(::getuid()) : startItYourself(::getuid()));
        co_return;
    }
    // Another build answers: the card says that the service is updated.
    // It keeps running (a tunnel on it too) until the user's press.
    if (found.report) {
        emit updateDue(true);
        if (!self) co_return;
    }

    const auto noCore = [] {
        return serviceError(ErrorCode::noCore,
                            u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s);
    };
    // Without a core the service could do nothing: the user is told so
    // before anything is asked.
    if (!coreLookup_(core_)) {
        fail(noCore());
        co_return;
    }

    // Neither a missing service nor one of another build opens the password
    // prompt by itself: the user's press does.
    awaitingPress_ = true;
    emit needsApproval();
    if (!self) co_return;
    if (awaitingPress_) co_await qCoro(this, &ServiceActivation::approvalPressed);
    if (!self) co_return;
    // It may have come up, or been replaced, in the meantime.
    if (co_await serviceAnswers(0, build)) {
        if (!self) co_return;
        complete();
        co_return;
    }
    if (!self) co_return;
    // Gone while the card waited for the press.
    if (!coreLookup_(core_)) {
        fail(noCore());
        co_return;
    }

    const std::optional<QString> program = programToInstall();
    if (!program) {
        fail(serviceError(ErrorCode::programMissing,
                          u"Служба подключения не найдена рядом с Vesk. Переустанови Vesk."_s));
        co_return;
    }
    emit promptChanged(true);
    const std::optional<int> code = co_await installer_(*program, core_);
    if (!self) co_return;
    emit promptChanged(false);
    qCInfo(tunnelLog).noquote() << "installation ended:"
                                << (code ? QString::number(*code) : u"no pkexec"_s);
    if (std::optional<TunnelError> failure = installFailure(code)) {
        fail(std::move(*failure));
        co_return;
    }
    // The build is there now, whoever starts it.
    rememberInstalled(build);
    // Nothing is asked while the service starts: the card says so.
    emit startingChanged(true);
    if (!self) co_return;
    // The service that answers must be the one just installed: an old one
    // still running is waited out.
    const bool answers = co_await serviceAnswers(startWaitMs_, build);
    if (!self) co_return;
    emit startingChanged(false);
    if (!self) co_return;
    if (answers) {
        complete();
        co_return;
    }
    // The update's card has done its work: what is left is the message's
    // command, which no second password would do.
    emit updateDue(false);
    if (!self) co_return;
    if (!systemdRuns()) {
        // No service manager to start it: the user does, as root; where the
        // build before the update still runs, the new one takes over from it.
        const ServiceProbe::Found older = co_await ServiceProbe::ask(socketPath_);
        if (!self) co_return;
        byHand(older.runs ? replaceItYourself(::getuid()) : startItYourself(::getuid()));
    } else {
        fail(serviceError(ErrorCode::serviceSilent,
                          u"Служба подключения установлена, но не запустилась."_s));
    }
}

}  // namespace vesk::platform
