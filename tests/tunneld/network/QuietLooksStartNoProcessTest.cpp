// While connected and nothing changes, the service still looks at its
// firewall table every few seconds, in its own process: it starts no
// program for it. Counted by the kernel's process events for the service's
// own children alone (the process connector, filtered in the kernel to
// forks whose parent is the service), never from the machine's process list.
#include "support/ServiceInNamespace.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <arpa/inet.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/filter.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>

#include <climits>
#include <cstddef>
#include <cstring>

namespace vesk::tunnel::kept {
namespace {

using namespace Qt::StringLiterals;
using fixture::ServiceClient;
using quelt::Descriptor;

// The kernel's news of every process the process `parent` starts.
class ForksOf {
public:
    explicit ForksOf(pid_t parent)
        : socket_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR)) {
        if (!socket_.valid()) return;
        // Only forks whose parent is `parent` pass (the loads read in
        // network order).
        constexpr quint32 event = NLMSG_HDRLEN + sizeof(cn_msg);
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, event + offsetof(proc_event, what)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, htonl(proc_event::PROC_EVENT_FORK), 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                     event + offsetof(proc_event, event_data.fork.parent_tgid)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, htonl(quint32(parent)), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, 0xffffffff),
            BPF_STMT(BPF_RET | BPF_K, 0),
        };
        const sock_fprog program{sizeof code / sizeof code[0], code};
        sockaddr_nl where{};
        where.nl_family = AF_NETLINK;
        where.nl_groups = CN_IDX_PROC;
        const int big = 1 << 20;
        ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big);
        if (::setsockopt(socket_.get(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) !=
                0 ||
            ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
            socket_ = Descriptor();
            return;
        }
        // The request to be told: a header, the connector's message, its op.
        const proc_cn_mcast_op op = PROC_CN_MCAST_LISTEN;
        nlmsghdr header{};
        header.nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof op);
        header.nlmsg_type = NLMSG_DONE;
        cn_msg message{};
        message.id = {CN_IDX_PROC, CN_VAL_PROC};
        message.len = sizeof op;
        QByteArray listen(reinterpret_cast<const char*>(&header), NLMSG_HDRLEN);
        listen.append(reinterpret_cast<const char*>(&message), sizeof message);
        listen.append(reinterpret_cast<const char*>(&op), sizeof op);
        if (::send(socket_.get(), listen.constData(), size_t(listen.size()), 0) != listen.size())
            socket_ = Descriptor();
    }

    bool valid() const { return socket_.valid(); }
    // Whether the kernel could not hand over some news.
    bool lost() const { return lost_; }

    // The processes (not threads) started within `ms`, as they are told;
    // the count ends early once it reaches `enough`.
    int startedWithin(int ms, int enough = INT_MAX) {
        QElapsedTimer clock;
        clock.start();
        int started = 0;
        alignas(nlmsghdr) char buffer[1 << 14];
        while (clock.elapsed() < ms && started < enough) {
            pollfd ready{socket_.get(), POLLIN, 0};
            if (::poll(&ready, 1, int(std::max<qint64>(1, ms - clock.elapsed()))) <= 0) continue;
            const ssize_t got = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && errno == ENOBUFS) lost_ = true;
            if (got <= 0) continue;
            int left = int(got);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
                 header = NLMSG_NEXT(header, left)) {
                const auto* message = reinterpret_cast<const cn_msg*>(NLMSG_DATA(header));
                proc_event event{};
                std::memcpy(&event, message->data, std::min<size_t>(message->len, sizeof event));
                if (event.what == proc_event::PROC_EVENT_FORK &&
                    event.event_data.fork.child_pid == event.event_data.fork.child_tgid)
                    ++started;
            }
        }
        return started;
    }

private:
    Descriptor socket_;
    bool lost_ = false;
};

using QuietLooks = fixture::ServiceBesideALanTest;

// Fifteen seconds hold three of the looks made every five seconds while
// nothing changes (twelve a minute, each of which used to start nft).
TEST_F(QuietLooks, StartNoProcessWhileConnected) {
    ServiceClient control;
    ServiceClient watcher;
    ASSERT_NO_FATAL_FAILURE(connectTunnel(control, watcher));
    const pid_t service = pid_t(service_.processId());
    ASSERT_TRUE(
        QFileInfo(u"/proc/%1/exe"_s.arg(service)).canonicalFilePath().endsWith(u"/vesk-tunneld"_s));
    ForksOf forks(service);
    if (!forks.valid()) GTEST_SKIP() << "the kernel's process events cannot be had here";
    const QByteArray written = table();
    ASSERT_FALSE(written.isEmpty());

    EXPECT_EQ(forks.startedWithin(15000), 0);
    EXPECT_FALSE(forks.lost());
    EXPECT_EQ(table(), written);
    EXPECT_EQ(control.request({{u"op"_s, u"status"_s}}).value(u"status"), 3);

    // The count sees the service's programs: a flushed table is written
    // again by nft.
    ASSERT_TRUE(nft({u"flush"_s, u"ruleset"_s}));
    EXPECT_GE(forks.startedWithin(30000, 1), 1);
    EXPECT_TRUE(quelt::test::waitFor([&] { return table() == written; }));
}

}  // namespace
}  // namespace vesk::tunnel::kept
