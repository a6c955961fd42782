// The machine the whole-program test runs on, made private to it: a network
// namespace of its own (the tunnel's interface, routes and rules touch
// nothing else, and the service's hosts can answer on port 443 of its own
// loopback), a mount namespace in which /tmp and /run are fresh memory file
// systems, /etc/hosts names the service's hosts as 127.0.0.1 and the tunnel
// device may be opened by the core's unprivileged account, and its own
// display, session bus and unlocked Secret Service.
//
// Everything it makes dies with the test program: the namespaces end with
// their last process, the memory file systems with their namespace, and every
// helper it starts gets a signal when the program ends, also when it crashes.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace vesk::e2e::Isolation {

// Must run first in main, while the program has one thread. Empty on
// success; otherwise why the test cannot run here.
QString enter(const QStringList& serviceHosts);

// A fresh, empty /usr/local (mode 0755, root's) in place of the machine's,
// as on a new system: what the test installs there stays in the test. Empty
// on success, else why not.
QString freshUsrLocal();

// A /var/lib whose entries are the machine's but without the service's
// state folder (/var/lib/vesk), so that a service started as a person
// starts it keeps its state in the test. Empty on success, else why not.
QString freshStateFolder();

// The machine trusts `authorityPem` (a certificate in PEM) besides nothing
// else: a fresh system certificate folder holding it under its subject hash,
// as the system's tools file a certificate. Empty on success, else why not.
QString trustOnly(const QByteArray& authorityPem);

// Why the test skips; empty when it runs.
const QString& skipReason();

// The private folder of this run (HOME lies inside it).
QString root();

// Starts a helper that dies with the test program. Its output goes to the
// test's own error output; `input` is written to its standard input.
pid_t spawn(const QStringList& arguments, const QByteArray& input = {});

// Ends one helper (SIGTERM, then SIGKILL after three seconds) and waits.
void stop(pid_t pid);

// Ends the helpers started here, newest first, and waits for them.
void end();

}  // namespace vesk::e2e::Isolation
