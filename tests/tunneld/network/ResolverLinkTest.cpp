#include "TestSupport.h"

#include "network/ResolverLink.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

TEST(ResolverLink, TheCoresResolverFileHasOnlyTheNetworksServers) {
    struct Case {
        const char* what;
        QByteArray resolved;
        QByteArray core;
    };
    const Case cases[] = {
        {"the tunnel's resolver and the stub left out",
         "nameserver 198.18.0.2\nnameserver 192.168.1.1\nnameserver 127.0.0.53\n",
         "nameserver 192.168.1.1\n"},
        {"IPv6 servers and options kept, comments and search domains not",
         "# resolved\nnameserver  2001:db8::53 \nsearch lan\noptions edns0 trust-ad\n",
         "nameserver 2001:db8::53\noptions edns0 trust-ad\n"},
        {"no server at all", "# no servers\n", ""},
        {"lines that are not a server",
         "nameserver\nnameserver not-an-address\nnameserver 10.0.0.1 extra\nnameserver ::1\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolverLink::forCore(c.resolved, u"198.18.0.2"_s), c.core) << c.what;
}

TEST(ResolverLink, TheCoresFileIsRewrittenInPlaceForTheBindThatHoldsIt) {
    QTemporaryDir root;
    const QString state = root.filePath(u"state"_s);
    const QString resolved = root.filePath(u"resolv.conf"_s);
    const auto upstream = [&resolved](const QByteArray& text) {
        QFile file(resolved);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // Inode 0 stands for a failed stat, so the first reading is asserted non-zero before it is
    // compared.
    const auto inode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const QString core = ResolverLink::coreFile(state);

    // The source does not exist yet: the write must fail without leaving an empty file behind.
    EXPECT_FALSE(ResolverLink::writeCoreFile(state, resolved, u"198.18.0.2"_s));
    EXPECT_FALSE(QFile::exists(core));

    upstream("nameserver 192.168.1.1\nnameserver 198.18.0.2\n");
    ASSERT_TRUE(ResolverLink::writeCoreFile(state, resolved, u"198.18.0.2"_s));
    const ino_t first = inode(core);
    ASSERT_NE(first, ino_t(0));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(core).constData(), &st), 0);
    // The mask drops the file-type bits. Anyone may read the file itself, but the 0700 directory
    // stops other ordinary accounts from reaching it by path.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(QFile::encodeName(state).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The network's servers change: the same file says so, never a new one.
    upstream("nameserver 10.0.0.1\n");
    ASSERT_TRUE(ResolverLink::writeCoreFile(state, resolved, u"198.18.0.2"_s));
    // A bind mount stays on the inode it was made for, so a file renamed into place would leave
    // its holder reading the old servers.
    EXPECT_EQ(inode(core), first);
    QFile written(core);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The new text is shorter, 20 bytes after 23, so leftovers of the old content would show here.
    EXPECT_EQ(written.readAll(), "nameserver 10.0.0.1\n");
}

TEST(ResolverLink, GivesTheLinkTheTunnelsResolverAndEveryName) {
    const QList<QDBusMessage> calls = ResolverLink::settingCalls(7, u"198.18.0.2"_s);
    ASSERT_EQ(calls.size(), 3);
    for (const QDBusMessage& call : calls) {
        EXPECT_EQ(call.service(), u"org.freedesktop.resolve1"_s);
        EXPECT_EQ(call.path(), u"/org/freedesktop/resolve1"_s);
        EXPECT_EQ(call.interface(), u"org.freedesktop.resolve1.Manager"_s);
        EXPECT_EQ(call.arguments().value(0), QVariant(7));
    }
    EXPECT_EQ(calls[0].member(), u"SetLinkDNS"_s);
    const auto addresses = calls[0].arguments().value(1).value<QList<ResolverLink::Address>>();
    EXPECT_EQ(addresses,
              (QList<ResolverLink::Address>{{AF_INET, QByteArray("\xc6\x12\x00\x02", 4)}}));
    EXPECT_EQ(calls[1].member(), u"SetLinkDomains"_s);
    // The root domain marked true is routing-only: it matches every name without becoming a search
    // suffix.
    EXPECT_EQ(calls[1].arguments().value(1).value<QList<ResolverLink::Domain>>(),
              (QList<ResolverLink::Domain>{{u"."_s, true}}));
    EXPECT_EQ(calls[2].member(), u"SetLinkDefaultRoute"_s);
    EXPECT_EQ(calls[2].arguments().value(1), QVariant(true));

    // Index 0 names no interface; it and an unparsable address give an empty list, not a partial
    // set of calls.
    EXPECT_TRUE(ResolverLink::settingCalls(0, u"198.18.0.2"_s).isEmpty());
    EXPECT_TRUE(ResolverLink::settingCalls(7, u"not an address"_s).isEmpty());
    EXPECT_EQ(ResolverLink::revertCall(7).member(), u"RevertLink"_s);
}

}  // namespace
}  // namespace vesk::tunnel
