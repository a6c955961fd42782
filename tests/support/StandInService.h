// A stand-in for the tunnel service on a local socket of the test's own,
// which each test tells what to answer: a version of some build, a status,
// a slow answer, a small store of settings. It takes every connection and
// reads its requests line by line; a request of an operation it was told
// nothing of goes unanswered (or gets what `otherwise` says), as a service
// that keeps still would. It counts what it was asked and what it answered,
// so a test waits for the request it means.
#pragma once

#include "tunnel/TunnelWire.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace quelt::test {

// The service's program as a machine has it beside the application, for the
// activation to install: a file of `bytes` at `path`, its folder made. Its
// build, the SHA-256 a service of that program tells; empty when it could
// not be written.
inline QString placeServiceProgram(
    const QString& path, const QByteArray& bytes = "the service program beside this application") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class StandInService {
public:
    using Operation = quelt::TunnelWire::Operation;
    // What to answer one request (the request as it came); nothing keeps still.
    using Answer = std::function<std::optional<QJsonObject>(const QJsonObject& request)>;

    // Listens at `socket` (its folder made, a socket left there removed).
    explicit StandInService(const QString& socket) {
        QDir().mkpath(QFileInfo(socket).absolutePath());
        QLocalServer::removeServer(socket);
        listening_ = server_.listen(socket);
        QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
            while (QLocalSocket* peer = server_.nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QLocalSocket::readyRead, peer,
                                 [this, peer] { read(peer); });
            }
        });
    }
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    bool isListening() const { return listening_; }

    // From now on a request of `operation` is answered with `answer`.
    void answer(Operation operation, QJsonObject answer) {
        answers_[operation] = [answer = std::move(answer)](const QJsonObject&) { return answer; };
    }
    void answer(Operation operation, Answer answer) { answers_[operation] = std::move(answer); }
    // The version request answered as `build`; none: a service too old to
    // tell its build.
    void answerVersion(const std::optional<QString>& build) {
        answer(Operation::version, quelt::TunnelWire::versionAnswer(build));
    }
    // Watch and status requests answered with `status` (no last error).
    void answerStatus(quelt::TunnelWire::Status status) {
        answer(Operation::status, quelt::TunnelWire::statusAnswer({status, std::nullopt}));
        answer(Operation::watch, quelt::TunnelWire::statusAnswer({status, std::nullopt}));
    }
    // A request of an operation told nothing of, or one whose operation does
    // not read, is answered with `answer`.
    void otherwise(QJsonObject answer) { otherwise_ = std::move(answer); }
    // Answers to `operation` go out only `ms` after their request came.
    void delay(Operation operation, int ms) { delays_[operation] = ms; }

    // The requests of `operation` that came, and those answered.
    int asked(Operation operation) const { return countOf(asked_, operation); }
    int answered(Operation operation) const { return countOf(answered_, operation); }

private:
    void read(QLocalSocket* peer) {
        while (peer->canReadLine()) {
            const QJsonObject request =
                quelt::TunnelWire::objectOf(peer->readLine()).value_or(QJsonObject{});
            const std::optional<Operation> operation = quelt::TunnelWire::operationOf(request);
            if (operation) ++asked_[*operation];
            const auto told = operation ? answers_.find(*operation) : answers_.end();
            const std::optional<QJsonObject> answer =
                told != answers_.end() ? told->second(request) : otherwise_;
            if (!answer) continue;
            const int delayMs = operation && delays_.contains(*operation) ? delays_[*operation] : 0;
            const auto send = [this, peer, operation, line = quelt::TunnelWire::line(*answer)] {
                peer->write(line);
                if (operation) ++answered_[*operation];
            };
            if (delayMs > 0)
                QTimer::singleShot(delayMs, peer, send);
            else
                send();
        }
    }

    static int countOf(const std::map<Operation, int>& counts, Operation operation) {
        const auto found = counts.find(operation);
        return found == counts.end() ? 0 : found->second;
    }

    QLocalServer server_;
    bool listening_ = false;
    std::map<Operation, Answer> answers_;
    std::optional<QJsonObject> otherwise_;
    std::map<Operation, int> delays_;
    std::map<Operation, int> asked_;
    std::map<Operation, int> answered_;
};

}  // namespace quelt::test
