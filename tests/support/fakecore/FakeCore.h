// What the stand-in proxy core's parts offer one another: the core's own run
// and each of the modes its command line picks (see FakeCore.cpp).
#pragma once

#include <QByteArray>

namespace vesk::fakecore {

// How an attempt ended, as "attempts.txt" and --attach write it: "done", or
// the error's name.
QByteArray errorName(int error);

// The core's run: reads its configuration, tries what a core taken over would
// try, serves its metrics and reads the tunnel's packets until it is ended.
int runCore();
// What a core that was taken over would try with the identity it was given;
// one line each, "done" where it worked.
QByteArray tryEverything(int tun, const QByteArray& name);

// --open-tun-device and --networkd: a mount namespace made ready, then the
// program run in it.
int openTunDevice(int argc, char** argv);
int networkd(char** argv);

// --answer, --reach, --stream, --attach, --ask and --send: the probes the tests make of
// the network and of the service.
int answer(int argc, char** argv);
int reach(char** argv);
int stream(char** argv);
int attach(char** argv);
int ask(const char* path, const char* line);
int send(const char* address);

// --fake-resolved: systemd-resolved's link calls, recorded.
int fakeResolved(int argc, char** argv);

}  // namespace vesk::fakecore
