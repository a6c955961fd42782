// The one schema of the core's document: every member the service
// understands, where it may stand and what it may hold, and the writer of the
// core's document from it.
//
// A document is never filtered and passed on. It is read member by member
// into values of the schema's kinds (texts, integers, switches, lists, maps,
// nested objects of a known shape), and the core's document is written anew
// from those values, under the names the schema spells. Whatever the schema
// does not hold is refused with its place ("outbounds[2].settings.reverse"):
// an unknown member, a member spelled otherwise than the schema spells it, a
// value of another kind, a choice the schema does not know, an unknown
// protocol. Some members are refused with their own reason wherever they
// stand: a server's way back in ("reverse"), reports of connections
// ("webhook"), socket marks, listeners, files, Unix sockets and socket
// options; and the protocol "wireguard", whose kernel device the project
// never asks for. Servers may not be this machine; redirects, DNS servers,
// probe URLs and the DNS servers asked for ECH keys may not be this machine
// nor its local network, by address or by a name the machine or the
// document's own "dns.hosts" answers for (LocalAddress.h). Certificate checks
// are read as the core that runs the tunnel reads them: a check it would
// ignore or refuse is refused here, with its reason.
//
// What the service writes itself is read but never taken from the document:
// the log (its level excepted), the metrics, the counters ("stats"), the
// control API, the environment and the version. Entries that name a file
// beside the core ("ext:" in the rule and DNS lists the service drops them
// from, certificates read from files) are left out; an entry whose every
// list came from files goes with them, since kept it would match more.
//
// Protocols are named as the core names them: letter case does not count,
// "direct" is "freedom" and "block" is "blackhole"; the service writes the
// core's own name. The tunnel inbound's protocol is "tun" exactly.
//
// Pure: no I/O, any thread. Documents hold credentials: nothing here logs
// them, and refusal texts name places and addresses only.
#pragma once

#include "LocalAddress.h"
#include "PrepareFailure.h"

#include <QJsonObject>
#include <QString>

#include <expected>

namespace vesk::tunnel::CoreSchema {

// Whether outbounds may still be share-link placeholders (protocol
// "quelt-link"), as in what the application sends.
enum class Placeholders { allowed, refused };

// The document as the service understands it, written anew: exactly one
// inbound, the tunnel's, and only members of the schema. `machine` holds the
// machine's own names.
std::expected<QJsonObject, PrepareFailure> document(const QJsonObject& document,
                                                    Placeholders placeholders,
                                                    const LocalAddress::Names& machine = {});

// The names `machine` holds and those the document's own resolver
// ("dns.hosts") answers for.
LocalAddress::Names names(const QJsonObject& document, const LocalAddress::Names& machine);

// One outbound of the core made from a share link (no placeholder), read and
// written by the same rules, its servers held to `names`. The refusal, in
// lower case, names a place only inside what the link brought as JSON
// ("extra…"), and otherwise the member alone.
std::expected<QJsonObject, QString> linkOutbound(const QJsonObject& outbound,
                                                 const LocalAddress::Names& names = {});

}  // namespace vesk::tunnel::CoreSchema
