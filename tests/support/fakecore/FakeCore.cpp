// A stand-in for the proxy core, for the tunnel service's tests. It is never a
// proxy: it reads its configuration from standard input, takes the tunnel
// device from the descriptor the service hands it (named by the environment
// variable "xray.tun.fd", as the real core reads it, and checked to be the
// interface the configuration names; opened itself without one), tries what a core taken over would
// try (changing routes, rules, addresses, links, the device and the kernel's settings), serves
// canned metrics on the configuration's metrics address, and reads the packets the system sends
// into the tunnel. What it received, who it ran as (account, capabilities, inherited descriptors,
// environment), how each attempt ended ("attempts.txt": one "what: how" line each, "done" when it
// worked) and the destination of each packet it read ("packets.txt") go to the folder "received"
// beside its own program, when that folder exists. When a file named like its program with ".fail"
// added exists, it ends at once after reading its configuration, as a core that cannot start;
// with ".mute" added, it runs but never serves its metrics, as a core that never comes up.
//
// More modes serve the tests themselves:
//   --open-tun-device PROGRAM ARGS...  gives this mount namespace a tunnel
//       device node that every user may open (as most systems have), and,
//       with VESK_FAKE_RESOLVED_FILE set, that file as systemd-resolved's
//       resolver file beside a stub file that /etc/resolv.conf stands for,
//       and, with VESK_FAKE_UNIT naming a service unit, its ExecStartPre
//       command run and its BindReadOnlyPaths bound as systemd would; then
//       runs PROGRAM; run as root inside `ip netns exec`.
//   --ask SOCKET LINE  sends one request line to the service and prints the
//       answer line.
//   --send ADDRESS  sends one UDP datagram to ADDRESS, port 9.
//   --answer ADDRESS PORT...  answers on each address and port: a UDP
//       datagram with the same bytes, a TCP connection with a line; prints
//       "ready" once it listens on all.
//   --reach UID DEVICE udp|tcp ADDRESS PORT  as the account UID (and its
//       own group), bound to DEVICE unless it is "-" or "dontroute" (which
//       binds to none and asks not to be routed, SO_DONTROUTE, as any
//       account may), asks ADDRESS at PORT once; exits 0 when it was
//       answered within two seconds, 1 when not. DEVICE:PORT sends from
//       that source port too.
//   --reach UID DEVICE udp|tcp IPV6-ADDRESS PORT VIA  the same, each
//       packet naming its own way through VIA first in a segment-routing
//       header (which any account may set).
//   --stream UID DEVICE ADDRESS PORT  as the account UID, bound to DEVICE,
//       sends UDP datagrams to ADDRESS at PORT one after another, as fast as
//       it can, until SIGTERM; prints "ready" as it begins, "answered" at
//       the first answer and, at its end, how many answers came back.
//   --attach UID NAME  as the account UID, opens /dev/net/tun and attaches
//       to the tunnel device NAME; prints "done" or why not.
//   With VESK_FAKE_NFT_FAILS set, --open-tun-device puts a program that
//       always fails in place of the system's nft, as on a kernel without
//       nftables.
//   With VESK_FAKE_NFTABLES_LIBRARY naming a library, --open-tun-device puts
//       it in place of the system's nftables library (libnftables.so.1, as
//       the dynamic loader finds it), and nft, which runs on that library,
//       runs on a copy of the system's own instead; with
//       VESK_FAKE_NFT_RECORD naming a file, each run of nft adds its
//       arguments to it as a line.
//   --networkd PROGRAM NETWORK-FILE  runs systemd-networkd (PROGRAM) in
//       this network namespace with NETWORK-FILE as its one network, as a
//       system without udev runs it (a read-only /sys), its /run/systemd
//       a fresh one of its own; run as root inside `ip netns exec`.
//   --fake-resolved BUS RECORD  serves org.freedesktop.resolve1 on the bus
//       at that address and writes each call it gets as a line to RECORD
//       ("ready" once it has the name).
#include "FakeCore.h"

#include <cstring>

using namespace vesk::fakecore;

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--fake-resolved") == 0) return fakeResolved(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--networkd") == 0) return networkd(argv);
    if (argc >= 3 && std::strcmp(argv[1], "--open-tun-device") == 0)
        return openTunDevice(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--ask") == 0) return ask(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--send") == 0) return send(argv[2]);
    if (argc >= 4 && argc % 2 == 0 && std::strcmp(argv[1], "--answer") == 0)
        return answer(argc, argv);
    if ((argc == 7 || argc == 8) && std::strcmp(argv[1], "--reach") == 0) return reach(argv);
    if (argc == 6 && std::strcmp(argv[1], "--stream") == 0) return stream(argv);
    if (argc == 4 && std::strcmp(argv[1], "--attach") == 0) return attach(argv);
    return runCore();
}
