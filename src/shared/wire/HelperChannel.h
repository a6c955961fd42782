// One end of the channel between the tray program and its web helper: the
// messages of HelperWire over a connected local socket. Writes are queued by
// the socket, so neither side ever waits on the other; a line that is too
// long or not a message (of an unknown kind, or with a field of its record
// missing or of another type) ends the channel, since the peer no longer
// speaks the wire.
#pragma once

#include "HelperWire.h"

#include <QLocalSocket>
#include <QObject>
#include <QPointer>

namespace vesk {

class HelperChannel : public QObject {
    Q_OBJECT
public:
    // Takes the socket (connected or connecting) as its child.
    explicit HelperChannel(QLocalSocket* socket, QObject* parent = nullptr);
    ~HelperChannel() override;

    void send(const HelperWire::Message& message);
    bool isOpen() const;
    // Writes out what is queued; the process is about to end.
    void flush();
    // Drops the connection; `ended` follows.
    void close();

signals:
    void received(const vesk::HelperWire::Message& message);
    // The peer went away or spoke something other than the wire.
    void ended();

private:
    void readLines();

    QPointer<QLocalSocket> socket_;
    bool ended_ = false;
};

}  // namespace vesk
