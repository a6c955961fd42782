#include "ServiceActivation.h"

#include "tunnel/TunnelWire.h"
#include "vpn/ServiceRequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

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
using Wire::ErrorCode;

namespace {

// pkexec's own exit codes.
constexpr int dialogDismissed = 126;
constexpr int notAuthorized = 127;
// The installation step's codes for a missing or unsafe core, and for a
// program that is not the one this application was built with.
constexpr int coreMissing = 3;
constexpr int programMismatch = 5;

TunnelError serviceError(ErrorCode code, const QString& description) {
    return {ServiceActivation::serviceDomain(), qint64(code), description};
}

}  // namespace

QString ServiceActivation::serviceDomain() {
    return Wire::errorDomain.toString();
}

ServiceActivation::ServiceActivation(QString socketPath, QObject* parent)
    : ExtensionActivation(parent),
      socketPath_(std::move(socketPath)),
      installer_(&ServiceActivation::approvedInstall) {}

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
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {folder + u"/vesk-tunneld"_s, folder + u"/../tunnel/vesk-tunneld"_s,
          folder + u"/../libexec/vesk/vesk-tunneld"_s}) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable()) return file.canonicalFilePath();
    }
    return std::nullopt;
}

QCoro::Task<std::optional<int>> ServiceActivation::approvedInstall(QString program, QString core) {
    const QString pkexec = u"/usr/bin/pkexec"_s;
    if (!QFileInfo(pkexec).isExecutable()) co_return std::nullopt;
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(pkexec, {program, u"--install"_s, u"--core"_s, core, u"--sha256"_s,
                            QString::fromLatin1(serviceProgramSha256)});
    if (!process->waitForStarted(5000)) {
        process->deleteLater();
        co_return std::nullopt;
    }
    co_await qCoro(process, &QProcess::finished);
    const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    process->deleteLater();
    co_return code;
}

QCoro::Task<bool> ServiceActivation::serviceAnswers(int waitMs) {
    QPointer<ServiceActivation> self(this);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const std::optional<QJsonObject> answer = co_await ServiceRequest::ask(
            socketPath_, Wire::request(Wire::Operation::version), 3000);
        if (!self) co_return false;
        if (answer && Wire::versionOf(*answer).value_or(0) >= Wire::protocolVersion) co_return true;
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
    const bool installed = co_await serviceAnswers(0);
    if (!self) co_return;
    if (installed) {
        running_ = false;
        emit finished(completed);
        co_return;
    }

    // A service that did not answer never opens the password prompt by
    // itself: the user's press does.
    awaitingPress_ = true;
    emit needsApproval();
    if (!self) co_return;
    if (awaitingPress_) co_await qCoro(this, &ServiceActivation::approvalPressed);
    if (!self) co_return;
    // It may have come up in the meantime.
    if (co_await serviceAnswers(0)) {
        if (!self) co_return;
        running_ = false;
        emit finished(completed);
        co_return;
    }
    if (!self) co_return;

    const auto fail = [this](TunnelError error) {
        running_ = false;
        emit failed(std::move(error));
    };
    const std::optional<QString> program = program_ ? program_ : serviceProgram();
    if (!program) {
        fail(serviceError(ErrorCode::programMissing,
                          u"Служба подключения не найдена рядом с Vesk. Переустанови Vesk."_s));
        co_return;
    }
    emit promptChanged(true);
    const std::optional<int> code = co_await installer_(*program, core_);
    if (!self) co_return;
    emit promptChanged(false);
    if (!code) {
        fail(serviceError(ErrorCode::pkexecMissing,
                          u"Для установки подключения нужен pkexec (пакет polkit)."_s));
    } else if (*code == dialogDismissed) {
        fail({TunnelError::extensionDomain(), TunnelError::requestCanceled, {}});
    } else if (*code == notAuthorized) {
        fail({TunnelError::extensionDomain(), TunnelError::authorizationRequired, {}});
    } else if (*code == programMismatch) {
        fail(serviceError(ErrorCode::programMissing,
                          u"Служба подключения рядом с Vesk не от этой версии Vesk. "
                          u"Переустанови Vesk."_s));
    } else if (*code == coreMissing) {
        fail(serviceError(ErrorCode::noCore,
                          u"Ядро подключения не найдено. Установи Xray и попробуй ещё раз."_s));
    } else if (*code != 0) {
        fail(serviceError(ErrorCode::installFailed,
                          u"Служба подключения не установилась (код %1)."_s.arg(*code)));
    } else {
        const bool answers = co_await serviceAnswers(startWaitMs_);
        if (!self) co_return;
        if (answers) {
            running_ = false;
            emit finished(completed);
        } else {
            fail(serviceError(ErrorCode::serviceSilent,
                              u"Служба подключения установлена, но не запустилась."_s));
        }
    }
}

}  // namespace vesk::platform
