// The system resolver's view of the tunnel link, where systemd-resolved runs
// (org.freedesktop.resolve1 on the system bus): the link gets a resolver
// address that only the tunnel reaches and the routing domain "~.", so every
// name goes through the tunnel; the link's settings are put back on stop.
// Without resolved nothing is done here: the rules send port 53 into the
// tunnel whatever resolver a program asks.
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QString>

namespace vesk::tunnel {

class ResolverLink {
public:
    // One resolver address of a link: its address family and bytes.
    struct Address {
        int family = 0;
        QByteArray bytes;
        bool operator==(const Address&) const = default;
    };
    // One search or routing domain of a link.
    struct Domain {
        QString name;
        bool routingOnly = false;
        bool operator==(const Domain&) const = default;
    };

    explicit ResolverLink(QDBusConnection bus = QDBusConnection::systemBus());

    // The calls that give the link its resolver: SetLinkDNS, SetLinkDomains
    // and SetLinkDefaultRoute. Nothing for an address that is not one.
    static QList<QDBusMessage> settingCalls(int linkIndex, const QString& resolver);
    static QDBusMessage revertCall(int linkIndex);

    // The resolver file the core reads in place of the system's, made from
    // the one resolved writes with every link's servers (`resolvedFile`):
    // its own lookups (entrance names) go to the network's servers directly,
    // as without resolved, never through the stub and the tunnel back into
    // itself. The tunnel's resolver and the stub are left out.
    static QByteArray forCore(const QByteArray& resolvedFile, const QString& tunnelResolver);

    // Where the core reads it. The service's unit binds this file, read-only,
    // over resolved's stub file (which the system's /etc/resolv.conf names
    // where resolved runs) for the service and the core it starts: no mount
    // of the service's own, so no privilege for one.
    static QString coreFile(const QString& stateFolder);
    static QString stubFile();
    static QString resolvedFile();

    // Writes the core's file from resolved's file, in place (the bind holds
    // this very file: it is never replaced, and left alone when it already
    // says the same, since the core may read it meanwhile). False when
    // resolved's file does not read or the core's cannot be written.
    static bool writeCoreFile(const QString& stateFolder, const QString& resolvedPath,
                              const QString& tunnelResolver);
    // Run before the service starts, as the unit runs it: the core's file
    // made where resolved's stub file is, so that the unit's bind has a
    // file to hold, and removed where it is not (the bind is then left out).
    static void prepareCoreFile(const QString& stateFolder, const QString& tunnelResolver);

    // Whether resolved runs on the bus.
    bool available() const;
    // Gives the link the resolver (without waiting for the answers).
    void set(int linkIndex, const QString& resolver);
    // Puts back what `set` changed (waits a moment for the answer).
    void revert();

private:
    QDBusConnection bus_;
    int setIndex_ = 0;
};

}  // namespace vesk::tunnel

Q_DECLARE_METATYPE(vesk::tunnel::ResolverLink::Address)
Q_DECLARE_METATYPE(vesk::tunnel::ResolverLink::Domain)
