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

namespace vesk::platform {

using namespace Qt::StringLiterals;
namespace Wire = quelt::TunnelWire;
using Wire::ErrorCode;

namespace {

// pkexec's own exit codes.
constexpr int dialogDismissed = 126;
constexpr int notAuthorized = 127;
// The installation step's code for a missing or unsafe core.
constexpr int coreMissing = 3;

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
    // signals like the first does.
    if (running_) return;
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
    process->start(pkexec, {program, u"--install"_s, u"--core"_s, core});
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

    emit needsApproval();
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
    const std::optional<int> code = co_await installer_(*program, core_);
    if (!self) co_return;
    if (!code) {
        fail(serviceError(ErrorCode::pkexecMissing,
                          u"Для установки подключения нужен pkexec (пакет polkit)."_s));
    } else if (*code == dialogDismissed) {
        fail({TunnelError::extensionDomain(), TunnelError::requestCanceled, {}});
    } else if (*code == notAuthorized) {
        fail({TunnelError::extensionDomain(), TunnelError::authorizationRequired, {}});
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
