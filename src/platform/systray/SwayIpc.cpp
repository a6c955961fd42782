/*
 * Frames requests for the socket and cuts its byte stream back into answers. send() writes a
 * request at once, or queues it until the socket connects; read() gathers bytes in buffer_ and
 * emits answered() for each whole message. Answers are matched to requests by order alone: asked_
 * counts requests, index_ answers, and a broken socket counts as a failure only while asked_ is
 * ahead. Once done_ is set, send() and read() do nothing more.
 */
#include "SwayIpc.h"

#include "TrayLog.h"

#include "base/Numbers.h"

#include <QJsonValue>
#include <QLocalSocket>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vesk::platform {

namespace {

constexpr char magic[] = "i3-ipc";
constexpr qsizetype magicSize = 6;
constexpr qsizetype headerSize = magicSize + 4 + 4;

// A width of -5 comes out as 0, while an x of -5 stays as it is.
int clamped(const QJsonValue& value, int lowest) {
    const int n = quelt::Numbers::truncSaturating<int>(value.toDouble(0)).value_or(0);
    return std::clamp(n, lowest, SwayIpc::farthest);
}

}  // namespace

QByteArray SwayIpc::message(std::uint32_t type, const QByteArray& payload) {
    const auto length = std::uint32_t(payload.size());
    QByteArray message(magic, magicSize);
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    return message;
}

QRect SwayIpc::rectOf(const QJsonObject& rect) {
    return {clamped(rect.value(QLatin1String("x")), -farthest),
            clamped(rect.value(QLatin1String("y")), -farthest),
            clamped(rect.value(QLatin1String("width")), 0),
            clamped(rect.value(QLatin1String("height")), 0)};
}

SwayIpc::SwayIpc(const QString& path, QObject* parent) : QObject(parent) {
    auto* socket = new QLocalSocket(this);
    socket_ = socket;
    connect(socket, &QLocalSocket::connected, this, [this] {
        if (socket_ && !queued_.isEmpty()) socket_->write(std::exchange(queued_, {}));
    });
    connect(socket, &QLocalSocket::readyRead, this, &SwayIpc::read);
    connect(socket, &QLocalSocket::errorOccurred, this, [this] {
        if (asked_ > index_) fail("sway's socket failed before it answered");
    });
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        if (asked_ > index_) fail("sway's socket closed before it answered");
    });
    socket->connectToServer(path);
}

SwayIpc::~SwayIpc() {
    // Set before abort(), whose disconnected signal would otherwise reach fail() and emit failed()
    // from a dying object.
    done_ = true;
    if (socket_) socket_->abort();
}

void SwayIpc::send(std::uint32_t type, const QByteArray& payload) {
    if (done_ || !socket_) return;
    ++asked_;
    if (socket_->state() == QLocalSocket::ConnectedState)
        socket_->write(message(type, payload));
    else
        queued_ += message(type, payload);
}

void SwayIpc::close() {
    done_ = true;
    if (socket_) {
        // Cut off first, so that abort() calls none of the handlers; deleteLater() because this
        // may run inside one of the socket's own signals.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
}

void SwayIpc::read() {
    // Never more than one answer's header and payload are held.
    while (!done_ && socket_) {
        // An empty buffer has room for 14 + 262144 bytes; the start of a following answer may come
        // along and stays for the next round.
        const qsizetype room = headerSize + largestAnswer - buffer_.size();
        if (room > 0 && socket_->bytesAvailable() > 0) buffer_.append(socket_->read(room));
        if (buffer_.size() >= magicSize && std::memcmp(buffer_.constData(), magic, magicSize) != 0)
            return fail("sway's socket answered something else than a message");
        if (buffer_.size() < headerSize) {
            // Bytes already waiting may bring no new readyRead, so the loop fetches them itself.
            if (socket_->bytesAvailable() > 0) continue;
            return;
        }
        std::uint32_t length = 0;
        std::memcpy(&length, buffer_.constData() + magicSize, sizeof length);
        // Checked before waiting for the payload: a longer one would fill the buffer and never be
        // complete.
        if (qsizetype(length) > largestAnswer)
            return fail("sway's socket announced an answer too long to take");
        if (buffer_.size() < headerSize + qsizetype(length)) {
            if (socket_->bytesAvailable() > 0) continue;
            return;
        }
        const QByteArray payload = buffer_.mid(headerSize, length);
        buffer_.remove(0, headerSize + length);
        const int index = index_++;
        // The receiver may end the talk, or delete this.
        QPointer<SwayIpc> self(this);
        emit answered(index, payload);
        if (!self) return;
    }
}

void SwayIpc::fail(const char* why) {
    if (done_) return;
    qCWarning(logTray).noquote() << why << "- the popover stands where sway puts it";
    // Closed before the signal, since a receiver may delete this; nothing here touches a member
    // afterwards.
    close();
    emit failed();
}

}  // namespace vesk::platform
