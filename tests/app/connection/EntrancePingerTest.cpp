/*
 * Checks the latency probe for entrances, both its arithmetic and its behaviour on real loopback
 * sockets. A target without a server name is measured by the TCP connection alone, one with a name
 * by a TLS handshake. Plain Qt servers play the open, silent and closed ports, while a small
 * OpenSSL server on a thread of its own records what the client offered. That server's records may
 * be read after finish() has joined the thread. A probe that fails or runs out of time gives no
 * value.
 */
#include "connection/EntrancePinger.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using quelt::XrayConfig::ProbeTarget;
namespace EntrancePinger = vesk::EntrancePinger;

namespace {

// A TLS server on 127.0.0.1 with a fresh self-signed certificate for another
// name. It serves one connection on its own thread and records the server
// name and application protocols the client offered and how many bytes
// arrived after the handshake.
class LocalTlsServer {
public:
    // Builds the key, the certificate, the TLS context and the listening socket in that order, and
    // starts the thread last because it uses them all.
    LocalTlsServer() {
        key_ = EVP_EC_gen("P-256");
        cert_ = X509_new();
        // X.509 versions count from zero, so 2 stands for version 3.
        X509_set_version(cert_, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
        // Valid from an hour ago to an hour ahead: the dates are in order, so what a strict client
        // could object to is the signer and the name.
        X509_gmtime_adj(X509_getm_notBefore(cert_), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
        X509_set_pubkey(cert_, key_);
        X509_NAME* name = X509_get_subject_name(cert_);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("other.test"), -1, -1, 0);
        X509_set_issuer_name(cert_, name);
        // Signed after all the fields are set, since the signature covers them. Subject and issuer
        // are the same name and the key is its own, which makes it self-signed.
        X509_sign(cert_, key_, EVP_sha256());

        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, cert_);
        SSL_CTX_use_PrivateKey(ctx_, key_);
        SSL_CTX_set_tlsext_servername_callback(ctx_, &LocalTlsServer::onServerName);
        SSL_CTX_set_tlsext_servername_arg(ctx_, this);
        SSL_CTX_set_alpn_select_cb(ctx_, &LocalTlsServer::onAlpn, this);
        // No session tickets after the handshake: the client then has nothing
        // unread when it drops the connection, so it closes cleanly and the
        // server sees the end of the handshake and then the end of the stream.
        SSL_CTX_set_num_tickets(ctx_, 0);

        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one; getsockname() below reads back which.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 4);
        socklen_t size = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serveOne(); });
    }

    ~LocalTlsServer() {
        // The thread uses the socket and the context, so it must have ended before they are
        // released.
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(ctx_);
        X509_free(cert_);
        EVP_PKEY_free(key_);
    }

    int port() const { return port_; }
    // Valid once the destructor-side join has run; call finish() first.
    void finish() {
        if (thread_.joinable()) thread_.join();
        // An empty thread takes the place of the joined one, because the destructor joins again
        // and joining a thread that is not joinable throws.
        thread_ = std::thread([] {});
    }
    // Written by the server thread without a lock; the join in finish() is what makes reading
    // these four fields from the test sound.
    std::string serverName;
    std::vector<std::string> offered;
    bool handshake = false;
    // Stays -1 when no handshake was completed, so 0 really means a handshake with nothing after
    // it.
    long bytesAfterHandshake = -1;

private:
    static int onServerName(SSL* ssl, int*, void* arg) {
        auto* self = static_cast<LocalTlsServer*>(arg);
        if (const char* n = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name))
            self->serverName = n;
        return SSL_TLSEXT_ERR_OK;
    }
    static int onAlpn(SSL*, const unsigned char** out, unsigned char* outlen,
                      const unsigned char* in, unsigned int inlen, void* arg) {
        auto* self = static_cast<LocalTlsServer*>(arg);
        // The list is made of names, each after a length byte. For h2 and http/1.1 it has 12
        // bytes: at 0 the length 2 leads to 3, there the length 8 leads to 12, the end.
        for (unsigned int i = 0; i < inlen;) {
            const unsigned int n = in[i];
            self->offered.emplace_back(reinterpret_cast<const char*>(in + i + 1), n);
            i += 1 + n;
        }
        static const unsigned char ours[] = {2, 'h', '2'};
        unsigned char* chosen = nullptr;
        // Without a common protocol the handshake goes on with none chosen, so the offer is
        // recorded in either case.
        if (SSL_select_next_proto(&chosen, outlen, ours, sizeof ours, in, inlen) !=
            OPENSSL_NPN_NEGOTIATED)
            return SSL_TLSEXT_ERR_NOACK;
        *out = chosen;
        return SSL_TLSEXT_ERR_OK;
    }

    void serveOne() {
        pollfd p{listener_, POLLIN, 0};
        // A client that never comes ends the thread after five seconds, so that the join cannot
        // hang.
        if (::poll(&p, 1, 5000) <= 0) return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        // Bounds each read on the connection, in the handshake and after it, for the same reason.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            handshake = true;
            long total = 0;
            char buffer[256];
            int n = 0;
            while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0) total += n;
            bytesAfterHandshake = total;
        }
        SSL_free(ssl);
        ::close(fd);
    }

    EVP_PKEY* key_ = nullptr;
    X509* cert_ = nullptr;
    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Runs the measurement to its end, so that tests can treat it as a plain call.
std::optional<int> probe(ProbeTarget target, double timeout) {
    return quelt::test::run(EntrancePinger::measure(std::move(target), timeout));
}

}  // namespace

// Seconds become whole milliseconds, with halves rounded up: 0.0025 s is 2.5 ms and gives 3, where
// rounding to even would give 2. What rounds to 0, is negative or missing, is no number or does
// not fit an int gives nothing.
TEST(EntrancePinger, OneExchangeRoundsHalvesAwayFromZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<std::optional<double>, std::optional<int>>> table = {
        {0.0005, 1},
        {0.00149, 1},
        {0.0015, 2},
        {0.0025, 3},
        {0.0004, std::nullopt},
        {0.0, std::nullopt},
        {-0.002, std::nullopt},
        {std::nullopt, std::nullopt},
        {nan, std::nullopt},
        {0.1234, 123},
        {1e300, std::nullopt},
    };
    for (const auto& [seconds, ms] : table)
        EXPECT_EQ(EntrancePinger::oneExchange(seconds), ms) << seconds.value_or(-1);
}

// Here the fraction is cut off, not rounded: 1.9999 s gives 1999. Anything below one millisecond,
// even a negative time, is raised to 1.
TEST(EntrancePinger, WallTimeIsWholeMillisecondsAtLeastOne) {
    const std::vector<std::pair<double, int>> table = {
        {0.0, 1}, {0.0009, 1}, {0.0123, 12}, {1.9999, 1999}, {-1.0, 1},
    };
    for (const auto& [seconds, ms] : table)
        EXPECT_EQ(EntrancePinger::wallMs(seconds), ms) << seconds;
}

TEST(EntrancePinger, RefusedPortGivesNothingBeforeTheTimeout) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Listening and closing again yields a port number that was free a moment ago, so a connection
    // to it is refused.
    const int port = server.serverPort();
    server.close();
    // Once by TCP alone and once with TLS: a refusal has to end both early.
    for (const std::optional<QString>& tls :
         {std::optional<QString>(), std::optional<QString>("a.test")}) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(probe({"127.0.0.1", port, tls}, 60.0), std::nullopt);
        EXPECT_LT(clock.elapsed(), 10'000) << "at the refusal, not after the minute";
    }
}

TEST(EntrancePinger, PlainTcpYieldsALatencyAndSendsNothing) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const auto ms = probe({"127.0.0.1", int(server.serverPort()), std::nullopt}, 4.0);
    ASSERT_TRUE(ms.has_value());
    EXPECT_GE(*ms, 1);
    // The probe may have run the event loop long enough for the server to have taken the
    // connection already; waiting for a new one would then wait in vain.
    if (!server.hasPendingConnections()) {
        ASSERT_TRUE(server.waitForNewConnection(30000));
    }
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    // Gives stray bytes 200 ms to arrive. The result is not checked, since running out of time and
    // a closed connection are both fine.
    peer->waitForReadyRead(200);
    EXPECT_EQ(peer->readAll(), QByteArray());
}

// The probe measures and does not verify: a certificate signed by itself and for another name
// still gives a latency, and the client closes without sending any data.
TEST(EntrancePinger, SelfSignedTlsEntranceStillYieldsALatency) {
    LocalTlsServer server;
    const auto ms = probe({"127.0.0.1", server.port(), QStringLiteral("probe.test")}, 4.0);
    // Joins the server thread first; the fields below are not to be read before that.
    server.finish();
    ASSERT_TRUE(ms.has_value());
    EXPECT_GE(*ms, 1);
    EXPECT_TRUE(server.handshake);
    EXPECT_EQ(server.serverName, "probe.test");
    EXPECT_EQ(server.offered, (std::vector<std::string>{"h2", "http/1.1"}));
    // Nothing follows the handshake.
    EXPECT_EQ(server.bytesAfterHandshake, 0);
}

TEST(EntrancePinger, SilentEntranceGivesNothingAfterTheTimeout) {
    // Takes the connection but never answers the TLS greeting.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QElapsedTimer clock;
    clock.start();
    // The system completes the TCP connection for a listening socket by itself, so the probe gets
    // as far as its TLS greeting and then waits out the 0.3 s.
    EXPECT_EQ(probe({"127.0.0.1", int(server.serverPort()), QStringLiteral("a.test")}, 0.3),
              std::nullopt);
    // Ten below the 300 ms, as a timer may fire slightly early.
    EXPECT_GE(clock.elapsed(), 290);
    EXPECT_LT(clock.elapsed(), 10'000);
    // The late state changes of the dropped connection deliver nothing more.
    QCoreApplication::processEvents();
}

// 70000 is brought down to 65535, where the server listens, and so gives a latency. -5 is brought
// up to the low end, where the probe gets no connection.
TEST(EntrancePinger, PortIsClampedToTheValidRange) {
    QTcpServer top;
    if (!top.listen(QHostAddress::LocalHost, 65535)) GTEST_SKIP() << "port 65535 is taken";
    EXPECT_TRUE(probe({"127.0.0.1", 70000, std::nullopt}, 2.0).has_value());
    EXPECT_EQ(probe({"127.0.0.1", -5, std::nullopt}, 2.0), std::nullopt);
}
