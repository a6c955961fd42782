// The probes the tests make as one account or another: a datagram or a
// connection and whether it was answered, the answering end itself, an
// attempt on a tunnel device, one request line to the service.
#include "FakeCore.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <linux/seg6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vesk::fakecore {
namespace {

// The order is fixed: groups and group id go first, because after setuid to an ordinary account
// the process may no longer change them. The same number serves as user and group id, so "1000"
// gives 1000:1000 with no supplementary groups.
bool becomeUser(const char* text) {
    const uid_t uid = uid_t(std::strtoul(text, nullptr, 10));
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

// An address and port as a socket address; its size, 0 when not one.
socklen_t socketAddress(const char* address, const char* port, sockaddr_storage* out) {
    std::memset(out, 0, sizeof *out);
    const quint16 number = quint16(std::strtoul(port, nullptr, 10));
    if (std::strchr(address, ':')) {
        auto* six = reinterpret_cast<sockaddr_in6*>(out);
        six->sin6_family = AF_INET6;
        six->sin6_port = htons(number);
        return ::inet_pton(AF_INET6, address, &six->sin6_addr) == 1 ? sizeof *six : 0;
    }
    auto* four = reinterpret_cast<sockaddr_in*>(out);
    four->sin_family = AF_INET;
    four->sin_port = htons(number);
    return ::inet_pton(AF_INET, address, &four->sin_addr) == 1 ? sizeof *four : 0;
}

}  // namespace

int answer(int argc, char** argv) {
    // The two vectors run in step: datagram[i] tells whether waiting[i] is a UDP socket, so an
    // entry added to one must be added to the other.
    std::vector<pollfd> waiting;
    std::vector<bool> datagram;
    for (int at = 2; at + 1 < argc; at += 2) {
        sockaddr_storage where{};
        const socklen_t size = socketAddress(argv[at], argv[at + 1], &where);
        if (size == 0) return 8;
        // UDP and TCP have separate port spaces, so both sockets can hold the same address and
        // port.
        for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
            const int fd = ::socket(where.ss_family, type | SOCK_CLOEXEC, 0);
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&where), size) != 0) return 9;
            if (type == SOCK_STREAM && ::listen(fd, 16) != 0) return 9;
            waiting.push_back({fd, POLLIN, 0});
            datagram.push_back(type == SOCK_DGRAM);
        }
    }
    // Printed only after every bind and listen has succeeded. The flush is needed because standard
    // output to a pipe is buffered and the loop below never returns to flush it.
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        // A failed poll, such as one broken off by a signal, leaves revents without meaning, so
        // the sockets are not looked at in that round.
        if (::poll(waiting.data(), waiting.size(), -1) < 0) continue;
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (!(waiting[i].revents & POLLIN)) continue;
            if (datagram[i]) {
                char bytes[512];
                sockaddr_storage from{};
                // recvfrom overwrites the size with that of the sender's address, so it is set
                // afresh for each datagram. The echo leaves through the socket that received it
                // and so carries the port that was asked. Empty datagrams get no echo, and of
                // longer ones at most the first 512 bytes go back.
                socklen_t size = sizeof from;
                const ssize_t got = ::recvfrom(waiting[i].fd, bytes, sizeof bytes, 0,
                                               reinterpret_cast<sockaddr*>(&from), &size);
                if (got > 0)
                    ::sendto(waiting[i].fd, bytes, size_t(got), 0,
                             reinterpret_cast<sockaddr*>(&from), size);
            } else {
                const int client = ::accept4(waiting[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                [[maybe_unused]] const ssize_t sent = ::write(client, "vesk\n", 5);
                ::close(client);
            }
        }
    }
}

namespace {

// Sets the socket's packets to name their first hop, VIA, themselves; the
// kernel puts the socket's destination last.
bool routeThrough(int fd, sa_family_t family, const char* via) {
    // Room for the fixed header of 8 bytes and two addresses of 16, 40 bytes in all.
    std::vector<char> header(sizeof(ipv6_sr_hdr) + 2 * sizeof(in6_addr), 0);
    auto* routing = reinterpret_cast<ipv6_sr_hdr*>(header.data());
    // The length counts units of 8 bytes beyond the first 8: two addresses make 32 / 8 = 4.
    routing->hdrlen = quint8(2 * sizeof(in6_addr) / 8);
    routing->type = 4;
    // Segments are listed last hop first, and segments_left is the index of the one to visit now.
    // Index 1 is therefore VIA, and index 0, left zero here, is the final destination.
    routing->segments_left = 1;
    routing->first_segment = 1;
    return family == AF_INET6 && ::inet_pton(AF_INET6, via, &routing->segments[1]) == 1 &&
           ::setsockopt(fd, IPPROTO_IPV6, IPV6_RTHDR, header.data(), socklen_t(header.size())) == 0;
}

}  // namespace

int reach(char** argv) {
    // The account is changed before the socket exists, so the socket and each option set on it
    // below are judged by the kernel as that account's. Exit code 3 means the probe could not be
    // set up, 1 that it was made and not answered.
    if (!becomeUser(argv[2])) return 3;
    sockaddr_storage where{};
    const socklen_t size = socketAddress(argv[5], argv[6], &where);
    if (size == 0) return 3;
    const bool tcp = std::strcmp(argv[4], "tcp") == 0;
    // Non-blocking, so that a TCP connect returns at once and the poll below is what limits the
    // wait.
    const int fd = ::socket(where.ss_family,
                            (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return 3;
    const int on = 1;
    // "DEVICE:PORT": sent from that source port, as a DHCP client sends
    // from 68 (beside the client's own socket, which lets it share).
    std::string device = argv[3];
    // "eth0:68" gives source port 68 and leaves "eth0" as the device; "-:68" sets the port and
    // binds to no device. The source address stays zero, so the kernel still chooses it. The
    // suffix has to be cut off before the comparisons below, which look at the whole name.
    if (const size_t colon = device.find(':'); colon != std::string::npos) {
        sockaddr_storage from{};
        from.ss_family = where.ss_family;
        const quint16 port = quint16(std::strtoul(device.c_str() + colon + 1, nullptr, 10));
        if (where.ss_family == AF_INET6)
            reinterpret_cast<sockaddr_in6*>(&from)->sin6_port = htons(port);
        else
            reinterpret_cast<sockaddr_in*>(&from)->sin_port = htons(port);
        device.resize(colon);
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&from), size) != 0)
            return 3;
    }
    if (device == "dontroute") {
        if (::setsockopt(fd, SOL_SOCKET, SO_DONTROUTE, &on, sizeof on) != 0) return 3;
    } else if (device != "-" && ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device.c_str(),
                                             socklen_t(device.size())) != 0) {
        return 3;
    }
    // Without a VIA argument argv[7] is the null pointer that ends argv, which is why the test is
    // enough for both argument counts.
    if (argv[7] && !routeThrough(fd, where.ss_family, argv[7])) return 3;
    const auto* address = reinterpret_cast<const sockaddr*>(&where);
    if (tcp) {
        // EINPROGRESS is the normal result for a non-blocking connect; any other error is an
        // answer of "not reached", not a setup failure.
        if (::connect(fd, address, size) != 0 && errno != EINPROGRESS) return 1;
    } else if (::sendto(fd, "vesk", 4, 0, address, size) != 4) {
        return 1;
    }
    pollfd waiting{fd, short(tcp ? POLLOUT : POLLIN), 0};
    if (::poll(&waiting, 1, 2000) != 1) return 1;
    if (tcp) {
        // A socket also becomes ready when its connection is refused, so readiness alone proves
        // nothing. SO_ERROR holds the real outcome, 0 when the connection was made.
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 0 : 1;
    }
    char bytes[16];
    // answer() echoes the datagram unchanged, so a good reply has the same four bytes in length.
    return ::recv(fd, bytes, sizeof bytes, 0) == 4 ? 0 : 1;
}

namespace {

// Set by the signal handler and read by the loop in stream(); this type is one a handler may write
// without tearing.
volatile std::sig_atomic_t streamEnds = 0;

}  // namespace

int stream(char** argv) {
    if (!becomeUser(argv[2])) return 3;
    sockaddr_storage where{};
    const socklen_t size = socketAddress(argv[4], argv[5], &where);
    if (size == 0) return 3;
    const int fd = ::socket(where.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Here the device is always bound: "-" has no special meaning as it has in reach().
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, argv[3],
                               socklen_t(std::strlen(argv[3]))) != 0)
        return 3;
    // The handler is installed before "ready" is printed, so a SIGTERM sent after that line ends
    // the loop and still yields the count instead of killing the process.
    struct sigaction ending {};
    ending.sa_handler = [](int) { streamEnds = 1; };
    ::sigaction(SIGTERM, &ending, nullptr);
    std::puts("ready");
    std::fflush(stdout);
    const auto* address = reinterpret_cast<const sockaddr*>(&where);
    long answered = 0;
    char bytes[16];
    // Refused sends (the firewall's) fail at once: the loop goes on.
    while (!streamEnds) {
        ::sendto(fd, "vesk", 4, 0, address, size);
        // Takes all answers waiting by now and stops at the first receive that finds none, which
        // the non-blocking socket reports at once. "answered" is printed on the first answer only.
        while (::recv(fd, bytes, sizeof bytes, 0) > 0)
            if (++answered == 1) {
                std::puts("answered");
                std::fflush(stdout);
            }
    }
    // Answers on their way back when it ended.
    pollfd waiting{fd, POLLIN, 0};
    while (::poll(&waiting, 1, 500) == 1 && ::recv(fd, bytes, sizeof bytes, 0) > 0) ++answered;
    std::printf("%ld\n", answered);
    return 0;
}

int attach(char** argv) {
    if (!becomeUser(argv[2])) return 3;
    const int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        // The structure starts zeroed and at most IFNAMSIZ - 1 characters are copied, so the name
        // stays terminated; a longer one is cut.
        struct ifreq request {};
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(request.ifr_name, argv[3], IFNAMSIZ - 1);
        error = ::ioctl(fd, TUNSETIFF, &request) == 0 ? 0 : errno;
    }
    // A refusal is a result, not a failure of the probe: the exit code is 0 either way and the
    // printed word tells them apart.
    std::puts(errorName(error).constData());
    return 0;
}

int ask(const char* path, const char* line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path, sizeof where.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return 5;
    // The newline ends the request. MSG_NOSIGNAL below keeps a closed peer from raising SIGPIPE,
    // which would end the process before it could read the answer.
    const std::string request = std::string(line) + "\n";
    // A refusing service may close before reading: the answer still waits.
    [[maybe_unused]] const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    // Read one byte at a time up to the newline or the end of the connection. A service that
    // closes without a word gives an empty line and still exit code 0; 5 means the connection
    // failed.
    std::string answer;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
    std::puts(answer.c_str());
    return 0;
}

int send(const char* address) {
    sockaddr_in6 six{};
    sockaddr_in four{};
    const bool v6 = std::strchr(address, ':') != nullptr;
    six.sin6_family = AF_INET6;
    six.sin6_port = htons(9);
    four.sin_family = AF_INET;
    four.sin_port = htons(9);
    if ((v6 ? ::inet_pton(AF_INET6, address, &six.sin6_addr)
            : ::inet_pton(AF_INET, address, &four.sin_addr)) != 1)
        return 8;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto* where =
        v6 ? reinterpret_cast<const sockaddr*>(&six) : reinterpret_cast<const sockaddr*>(&four);
    const socklen_t size = v6 ? sizeof six : sizeof four;
    // Success means only that the kernel took the four bytes; no reply is awaited. A socket that
    // could not be opened also ends here, as 9, while 8 stands for an address that does not parse.
    return ::sendto(fd, "vesk", 4, 0, where, size) == 4 ? 0 : 9;
}

}  // namespace vesk::fakecore
