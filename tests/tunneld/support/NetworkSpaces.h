// The network namespaces a test of the tunnel service stands in: its own,
// where the service runs, and the LAN's beside it, made when a test asks for
// one; both removed with their holder. What runs in them (ip, nft) and what
// a test reads of them: the way to a destination, the service's rules,
// routes, table and device.
#pragma once

#include "Descriptor.h"

#include "network/PolicyRoutes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vesk::tunnel::fixture {

class NetworkSpaces {
public:
    const RoutePlan plan = PolicyRoutes::standardPlan();

    NetworkSpaces() = default;
    NetworkSpaces(const NetworkSpaces&) = delete;
    NetworkSpaces& operator=(const NetworkSpaces&) = delete;
    ~NetworkSpaces();

    // Makes the test's namespace, its loopback up; empty when it stands,
    // else why it cannot here (the caller skips).
    QString make();
    // Makes the LAN's namespace beside it, its loopback up; once.
    bool makeLanSpace();

    // ip with `arguments`; its output in `output` when asked.
    bool run(const QStringList& arguments, QByteArray* output = nullptr);
    // ip in the test's namespace, and in the LAN's (made when first asked).
    bool inside(const QStringList& arguments, QByteArray* output = nullptr);
    bool lan(const QStringList& arguments, QByteArray* output = nullptr);
    QByteArray shown(const QStringList& arguments);
    QByteArray lanShown(const QStringList& arguments);
    QByteArray defaultRoutes();
    // Runs nft inside the namespace, as an administrator would.
    bool nft(const QStringList& arguments);
    // The service's firewall table as nft lists it; empty when there is none.
    QByteArray table();
    bool tableLeft();
    bool tableStands() { return tableLeft(); }

    // The device `ip route get` names for the destination, "unreachable"
    // when there is no way, or what else ip said; for a query of names, a
    // UDP send to port 53.
    QString wayTo(const QString& to, const QStringList& more = {});
    QString nameWayTo(const QString& to);

    // What of the service's own stands: its device, its policy rules, the
    // routes of its table.
    QString tableText() const;
    bool interfaceUp();
    bool ourRulesLeft();
    bool ourRoutesLeft();

    // A descriptor of the test's namespace, for a socket made in it.
    quelt::Descriptor namespaceFile() const;

    QString ip_;
    QString nft_;
    QString ns_;
    QString lanNs_;

private:
    bool made_ = false;
    bool lanMade_ = false;
};

}  // namespace vesk::tunnel::fixture
