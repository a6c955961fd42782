// The firewall that keeps every packet in the tunnel, whatever a program
// asks of the routes: a socket bound to another interface (SO_BINDTODEVICE,
// IP_UNICAST_IF, which need no privilege) picks its route by that
// interface, past every rule of the policy routing. So the service keeps an
// nftables table of its own ("inet vesk") whose output chain drops every
// packet leaving by an interface other than the tunnel's, unless
//   - it leaves by loopback,
//   - it is the core's own (its account),
//   - it goes to link-local, multicast or broadcast addresses, or to the
//     on-link prefixes the routes keep outside (their port 53 excepted:
//     names go into the tunnel, as the routes send them),
//   - it is IPv6 neighbour discovery, without which no IPv6 neighbour,
//     the core's gateway included, is found.
// A packet that names its way itself is dropped before the prefixes are
// looked at: its destination is only the first hop, and an exempted
// neighbour would carry it on to anywhere. That is an IPv6 routing header
// (a segment-routing one, which any account may set) and an IPv4 loose or
// strict source route; the core's own traffic alone may carry them.
// IPv4 and IPv6 alike. It is written with the routes, before the core
// starts, stays while the core restarts and while a kept-on tunnel's
// service is away, and goes with the routes. Every write replaces the
// chain's rules in one transaction of the kernel's, the chain hooked and
// dropping throughout, so a table an earlier run left (a crash, the service
// replaced by a newer one) is written over, never added to, and no moment
// is open in between; a table someone added to beside the chain is
// replaced whole.
// Others write the same ruleset: `nft flush ruleset` (what a start or reload
// of nftables.service does, and firewall managers) takes the table with
// everything else. The kernel tells of every such change on a netlink group
// of its own, so the service watches the table while it is wanted and
// writes it again the moment it is gone or changed.
//
// The ruleset is given to `nft -f -` on its standard input, from a fixed
// root-owned program and an argument list, never a shell; nothing of a
// configuration is in it but addresses and prefixes read back as such. nft
// echoes what the kernel made of that very transaction, which is what the
// table must be found as; the table is looked at in the service's own
// process (NftablesLibrary), so a look starts no program.
#pragma once

#include "Descriptor.h"

#include "PolicyRoutes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace vesk::tunnel::LockTable {

// The table's family and name, as `nft list table` takes them.
QString family();
QString tableName();

// How a write meets a table of that name. `inPlace`: its chain stays
// hooked and dropping while its rules are replaced, so nothing passes in
// between; what someone added beside the chain (another chain, a set, a
// flag of the table) stays. `whole`: deleted with all it holds and made
// anew in the same transaction, which leaves a moment open.
enum class Write { inPlace, whole };

// The table for the plan and its exceptions, written into any table of
// that name as `write` says; empty when the interface's name cannot stand
// in a ruleset. Prefixes that do not read as prefixes of their family are
// left out.
QByteArray ruleset(const RoutePlan& plan, const Exceptions& exceptions,
                   Write write = Write::inPlace);
// Removes the table when it is there.
QByteArray removal();
// The table in nft's JSON, a listing's or the echo of a write, as what it
// holds: its table, chains, rules (in their order) and other objects, each
// without the handles the kernel numbers them by and with any counter's
// numbers left out. Two texts hold the same table exactly when their forms
// are equal, however the table was written. Of an echo, only what its last
// making of the table added; nothing when the text holds no such table.
std::optional<QByteArray> standing(QByteArrayView json);
// Whether the table in that JSON holds anything but the chain a write in
// place fills: what only a whole write takes away.
bool holdsMoreThanItsChain(QByteArrayView json);

// Runs `nft -f -` with the ruleset on its input; when it applied, what nft
// echoed of the kernel's own account of that transaction, as JSON.
using Applier = std::function<std::optional<QByteArray>(const QByteArray& ruleset)>;

// The system's `nft` program: the first root-owned one, writable by no one
// else, among the standard places; empty when none is.
QString nftProgram();
Applier systemApplier();

// The table as `nft list table` prints it in JSON; nothing when there is
// none or it cannot be listed.
using Lister = std::function<std::optional<QByteArray>()>;
// Through the system's nftables library in this process, or through the
// nft program where it cannot be loaded or cannot list (TableListing).
Lister systemLister();

// A netlink socket on which the kernel tells of every change to nftables
// (NFNLGRP_NFTABLES), non-blocking; none when it cannot be had.
quelt::Descriptor openWatch();
// Whether the messages of one read from that socket tell of a change to the
// table: any message about it (a table, chain, rule, set or object of it),
// or one that cannot be read through.
bool touchesTable(QByteArrayView messages);
// Reads all that waits on the socket; whether any of it touches the table,
// or messages were lost (the kernel's queue overflowed).
bool readWatch(int socket);

}  // namespace vesk::tunnel::LockTable
