/*
 * Cuts the socket's incoming bytes into lines and passes each to the subclass's `take`, closing
 * the channel at the first one refused. Peer loss, socket errors and `close` all go through
 * `ended_`, which lets `ended` out once; after that, reading and writing stop.
 */
#include "HelperChannel.h"

#include "HelperLog.h"

#include <utility>

namespace vesk {

HelperChannel::HelperChannel(QLocalSocket* socket, QObject* parent)
    : QObject(parent), socket_(socket) {
    socket->setParent(this);
    // One byte over the limit, so that `readLines` can see more than `maxLine` bytes waiting; a
    // buffer of exactly `maxLine` would fill up and leave an overlong line stalled.
    socket->setReadBufferSize(HelperWire::maxLine + 1);
    connect(socket, &QLocalSocket::readyRead, this, &HelperChannel::readLines);
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        if (std::exchange(ended_, true)) return;
        emit ended();
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError) {
        if (socket_ && socket_->state() == QLocalSocket::ConnectedState) return;
        if (std::exchange(ended_, true)) return;
        emit ended();
    });
}

HelperChannel::~HelperChannel() {
    // The socket is a child, deleted only after this body; its signals must not reach a
    // half-destroyed channel.
    if (socket_) socket_->disconnect(this);
}

bool HelperChannel::isOpen() const {
    return !ended_ && socket_ && socket_->state() != QLocalSocket::UnconnectedState;
}

void HelperChannel::write(const QByteArray& line) {
    if (!isOpen()) return;
    socket_->write(line);
}

void HelperChannel::flush() {
    if (!isOpen()) return;
    socket_->flush();
    while (socket_->bytesToWrite() > 0 && socket_->waitForBytesWritten(1000)) {
    }
}

void HelperChannel::close() {
    // `abort` can emit `disconnected` at once, and that handler emits `ended`; the exchange below
    // keeps it from going out twice.
    if (socket_) socket_->abort();
    if (!std::exchange(ended_, true)) emit ended();
}

void HelperChannel::readLines() {
    // A handler reached through `take` may close the channel, so both are checked again before
    // each line.
    while (socket_ && !ended_) {
        if (!socket_->canReadLine()) {
            // A peer that sends a line longer than any message is not ours.
            if (socket_->bytesAvailable() > HelperWire::maxLine) {
                qCWarning(logHelper) << "the helper channel carried an overlong line";
                close();
            }
            return;
        }
        const QByteArray text = socket_->readLine(HelperWire::maxLine + 1);
        const std::optional<QString> refused =
            text.endsWith('\n') ? take(text) : std::optional(QStringLiteral("kind"));
        if (refused) {
            qCWarning(logHelper) << "the helper channel carried something that is no message:"
                                 << *refused << "is missing or of another type";
            close();
            return;
        }
    }
}

}  // namespace vesk
