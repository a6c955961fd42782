/*
 * Listens to the kernel's netlink notifications in another network namespace and counts deletions
 * of nftables tables and routing rules. `nftablesNews` and `ruleNews` open the sockets through
 * `listenerIn`; `tablesDeleted` and `rulesDeleted` later read what has queued up on them through
 * `countNews`. A socket must be opened before the change it should witness, and each count
 * consumes the messages it reads.
 */
#include "NamespaceNews.h"

#include <QByteArray>

#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace vesk::tunnel::fixture {

namespace {

// A netlink socket of `protocol` in the namespace `space`, a member of
// `groups`.
quelt::Descriptor listenerIn(const quelt::Descriptor& space, int protocol,
                             std::initializer_list<int> groups) {
    int made = -1;
    // A thread of its own enters the namespace: the socket stays in it.
    std::thread([&] {
        // setns moves only the calling thread, so the test's own thread stays in its namespace.
        // The join below makes `made` complete before it is read; any failure leaves it at -1.
        if (::setns(space.get(), CLONE_NEWNET) != 0) return;
        made = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol);
        if (made < 0) return;
        sockaddr_nl where{};
        where.nl_family = AF_NETLINK;
        // 4 MiB, room for bursts between two reads. The result is not checked: without the
        // privilege to force it, the socket keeps its default size.
        const int big = 4 << 20;
        ::setsockopt(made, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
        bool joined = ::bind(made, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
        for (const int group : groups)
            joined = joined && ::setsockopt(made, SOL_NETLINK, NETLINK_ADD_MEMBERSHIP, &group,
                                            sizeof group) == 0;
        if (!joined) {
            ::close(made);
            made = -1;
        }
    }).join();
    return quelt::Descriptor(made);
}

// Reads what was told so far, counting the messages `counts` takes;
// nothing when the kernel dropped some.
template <typename Counts>
std::optional<int> countNews(int news, Counts counts) {
    int counted = 0;
    bool dropped = false;
    alignas(nlmsghdr) char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::recv(news, buffer, sizeof buffer, MSG_DONTWAIT);
        // ENOBUFS means messages were lost, not that the queue is empty. Reading goes on to empty
        // it, but the count is given up, since it could be too low.
        if (got < 0 && errno == ENOBUFS) {
            dropped = true;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        int left = int(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left))
            if (counts(header)) ++counted;
    }
    if (dropped) return std::nullopt;
    return counted;
}

}  // namespace

quelt::Descriptor nftablesNews(const quelt::Descriptor& space) {
    return listenerIn(space, NETLINK_NETFILTER, {NFNLGRP_NFTABLES});
}

quelt::Descriptor ruleNews(const quelt::Descriptor& space) {
    return listenerIn(space, NETLINK_ROUTE, {RTNLGRP_IPV4_RULE, RTNLGRP_IPV6_RULE});
}

std::optional<QByteArrayView> nftablesAttribute(QByteArrayView message, int number) {
    // Attributes follow the netlink header (16 bytes) and the nfgenmsg (4 bytes), so the first one
    // is at 20.
    qsizetype at = NLMSG_ALIGN(NLMSG_LENGTH(sizeof(nfgenmsg)));
    while (at + qsizetype(sizeof(nlattr)) <= message.size()) {
        nlattr item{};
        std::memcpy(&item, message.data() + at, sizeof item);
        // A length below the attribute's own header would keep the walk from advancing, and one
        // past the end would read outside the message.
        if (item.nla_len < sizeof item || at + item.nla_len > message.size()) break;
        // The mask removes the nested and byte-order flags kept in the same field. The view
        // returned points into `message` and lives no longer than its buffer.
        if ((item.nla_type & NLA_TYPE_MASK) == number)
            return message.sliced(at + NLA_HDRLEN, item.nla_len - NLA_HDRLEN);
        // Lengths exclude padding: a four-letter name with its NUL has length 4 + 5 = 9, and the
        // next attribute starts 12 bytes on.
        at += NLA_ALIGN(item.nla_len);
    }
    return std::nullopt;
}

void drainNews(int news) {
    char buffer[1 << 16];
    while (::recv(news, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

std::optional<int> tablesDeleted(int news, const QString& table) {
    const QByteArray name = table.toLatin1();
    return countNews(news, [&](const nlmsghdr* header) {
        // The type holds the subsystem in its high byte and the message in its low byte; message
        // numbers repeat across subsystems, so both are compared.
        if (NFNL_SUBSYS_ID(header->nlmsg_type) != NFNL_SUBSYS_NFTABLES ||
            NFNL_MSG_TYPE(header->nlmsg_type) != NFT_MSG_DELTABLE)
            return false;
        const QByteArrayView message(reinterpret_cast<const char*>(header), header->nlmsg_len);
        const std::optional<QByteArrayView> named = nftablesAttribute(message, NFTA_TABLE_NAME);
        // The payload includes the terminating NUL. Building from the bare pointer stops there, so
        // it can equal `name`, which is compared without one.
        return named && QByteArray(named->data()) == name;
    });
}

// Counts deleted rules of both families, whatever they matched, as `ruleNews` joins the IPv4 and
// IPv6 groups.
std::optional<int> rulesDeleted(int news) {
    return countNews(news,
                     [](const nlmsghdr* header) { return header->nlmsg_type == RTM_DELRULE; });
}

}  // namespace vesk::tunnel::fixture
