// One end of the channel between the tray program and its web helper: the
// messages of HelperWire over a connected local socket. Writes are queued by
// the socket, so neither side ever waits on the other; a line that is too
// long or not a message of the direction it came from (of an unknown kind or
// of the other end's, or with a field of its record missing or of another
// type) ends the channel, since the peer no longer speaks the wire.
#pragma once

#include "HelperWire.h"

#include <QLocalSocket>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace vesk {

class HelperChannel : public QObject {
    Q_OBJECT
public:
    // Takes the socket (connected or connecting) as its child.
    explicit HelperChannel(QLocalSocket* socket, QObject* parent = nullptr);
    ~HelperChannel() override;

    bool isOpen() const;
    // Writes out what is queued; the process is about to end.
    void flush();
    // Drops the connection; `ended` follows.
    void close();

signals:
    // The peer went away or spoke something other than the wire.
    void ended();

protected:
    void write(const QByteArray& line);
    // Reads one line as a message of this end and hands it on; the name of
    // what refused it when it is none.
    virtual std::optional<QString> take(const QByteArray& line) = 0;

private:
    void readLines();

    QPointer<QLocalSocket> socket_;
    bool ended_ = false;
};

// An end that reads the messages `In` and sends the messages `Out`.
template <class In, class Out>
class HelperChannelEnd final : public HelperChannel {
public:
    using HelperChannel::HelperChannel;

    // Each message read, in order.
    std::function<void(const In&)> onReceived;

    void send(const Out& message) { write(HelperWire::line(message)); }

private:
    std::optional<QString> take(const QByteArray& line) override {
        const std::expected<In, QString> message = HelperWire::read<In>(line);
        if (!message) return message.error();
        if (onReceived) onReceived(*message);
        return std::nullopt;
    }
};

// The tray program's end, and the helper's.
using TrayChannel = HelperChannelEnd<HelperWire::ToTray, HelperWire::ToHelper>;
using HelperSideChannel = HelperChannelEnd<HelperWire::ToHelper, HelperWire::ToTray>;

}  // namespace vesk
