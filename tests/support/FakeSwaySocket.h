// A socket that plays sway's command socket badly (or well, or late),
// served from a thread of its own so that it drips and holds on whatever the
// test's own thread does: each connection's first request is answered as
// `manner` says, `late` after it came, later requests (a command) with
// success.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quelt::test {

class FakeSwaySocket {
public:
    enum class Manner {
        // Takes the request and says nothing, the socket kept open.
        silent,
        // Answers text that is no message, the socket kept open.
        garbage,
        // A whole header, then the payload one byte every half second.
        drip,
        // Announces an answer of nearly 4 GiB and sends on.
        hugeLength,
        // A real answer of `size` bytes (a list padded with blanks).
        oversized,
        // A whole, well-formed list of workspaces: `payload`.
        answers,
    };

    FakeSwaySocket(Manner manner, QByteArray payload = {}, qsizetype size = 0,
                   std::chrono::milliseconds late = {})
        : manner_(manner), payload_(std::move(payload)), size_(size), late_(late) {
        path_ = QDir(dir_.path()).filePath(QStringLiteral("sway-ipc.sock"));
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path_.toLocal8Bit();
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            path_.clear();
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeSwaySocket() {
        stop_ = true;
        thread_.join();
        for (const int fd : clients_) ::close(fd);
        ::close(listener_);
    }
    FakeSwaySocket(const FakeSwaySocket&) = delete;
    FakeSwaySocket& operator=(const FakeSwaySocket&) = delete;

    // Empty when the socket could not be made.
    const QString& path() const { return path_; }
    // The connections taken so far.
    int connections() const { return connections_; }
    // Whether the program has hung up on every connection (read from the
    // serving thread).
    bool allClosed() const { return closed_ == connections_; }
    // The connections the program has not hung up on.
    int openConnections() const { return connections_ - closed_; }
    // The payloads of the requests taken so far, in order.
    QList<QByteArray> requests() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // From now on, a request for sway's configuration (which comes before
    // any other of its connection) is answered with `config`.
    void setConfig(const QString& config) {
        const std::lock_guard<std::mutex> lock(mutex_);
        config_ = config;
    }
    // The bytes of the payloads dripped so far.
    qint64 dripped() const { return dripped_; }

    static QByteArray message(std::uint32_t type, const QByteArray& payload) {
        const auto length = std::uint32_t(payload.size());
        QByteArray m("i3-ipc");
        m.append(reinterpret_cast<const char*>(&length), 4);
        m.append(reinterpret_cast<const char*>(&type), 4);
        return m + payload;
    }

private:
    struct Client {
        int fd = -1;
        QByteArray in;
        int requests = 0;
        QByteArray out;       // what is still to be sent
        qint64 streamed = 0;  // of an oversized or huge answer
        std::chrono::steady_clock::time_point next{};
        // The first answer, held until `late` has passed since its request.
        QByteArray held;
        std::chrono::steady_clock::time_point due{};
        bool gone = false;
    };

    void serve() {
        std::vector<Client> clients;
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Client& c : clients) fds.push_back({c.fd, short(c.gone ? 0 : POLLIN), 0});
            ::poll(fds.data(), fds.size(), 50);
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    Client client;
                    client.fd = fd;
                    clients.push_back(client);
                    clients_.push_back(fd);
                    ++connections_;
                }
            }
            for (std::size_t i = 0; i < clients.size(); ++i) {
                Client& c = clients[i];
                if (c.gone) continue;
                char buffer[4096];
                const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got == 0) {
                    c.gone = true;
                    ++closed_;
                    continue;
                }
                if (got > 0) c.in.append(buffer, got);
                while (c.in.size() >= 14) {
                    std::uint32_t length = 0;
                    std::uint32_t type = 0;
                    std::memcpy(&length, c.in.constData() + 6, 4);
                    std::memcpy(&type, c.in.constData() + 10, 4);
                    if (c.in.size() < 14 + qsizetype(length)) break;
                    {
                        const std::lock_guard<std::mutex> lock(mutex_);
                        requests_.append(c.in.mid(14, length));
                    }
                    c.in.remove(0, 14 + length);
                    answer(c, type);
                }
                send(c);
            }
        }
    }

    void answer(Client& c, std::uint32_t type) {
        QString config;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            config = config_;
        }
        if (type == getConfig && !config.isNull()) {
            ++c.requests;
            c.out += message(getConfig, QJsonDocument(QJsonObject{{"config", config}}).toJson());
            return;
        }
        if (c.requests++ > 0) {
            (c.held.isEmpty() ? c.out : c.held) += message(0, "[{\"success\": true}]");
            return;
        }
        if (late_.count() > 0 && manner_ == Manner::answers) {
            c.held = message(1, payload_);
            c.due = std::chrono::steady_clock::now() + late_;
            return;
        }
        switch (manner_) {
            case Manner::silent:
                break;
            case Manner::garbage:
                c.out += "HTTP/1.1 400 Bad Request\r\n\r\n";
                break;
            case Manner::drip:
                c.out += message(1, QByteArray(4096, ' ')).left(14);
                break;
            case Manner::hugeLength:
                c.out += message(1, {}).left(6) + QByteArray("\xf0\xff\xff\xff\x01\0\0\0", 8);
                c.streamed = 1;
                break;
            case Manner::oversized: {
                const std::uint32_t length = std::uint32_t(size_);
                c.out += QByteArray("i3-ipc") +
                         QByteArray(reinterpret_cast<const char*>(&length), 4) +
                         QByteArray("\x01\0\0\0", 4) + "[";
                c.streamed = 1;
                break;
            }
            case Manner::answers:
                c.out += message(1, payload_);
                break;
        }
    }

    void send(Client& c) {
        const auto now = std::chrono::steady_clock::now();
        if (!c.held.isEmpty() && now >= c.due) c.out += std::exchange(c.held, {});
        if (manner_ == Manner::drip && c.requests > 0 && c.out.isEmpty() && now >= c.next &&
            c.streamed < 4000) {
            // Never whole: one byte of the announced 4 KiB every half second.
            c.out += ' ';
            ++c.streamed;
            ++dripped_;
            c.next = now + std::chrono::milliseconds(500);
        }
        if ((manner_ == Manner::oversized || manner_ == Manner::hugeLength) && c.streamed > 0 &&
            c.out.size() < 65536 && (manner_ == Manner::hugeLength || c.streamed < size_))
            c.out += QByteArray(65536, ' ');
        while (!c.out.isEmpty()) {
            const ssize_t sent =
                ::send(c.fd, c.out.constData(), std::size_t(c.out.size()), MSG_NOSIGNAL);
            if (sent <= 0) break;
            c.out.remove(0, sent);
            if (c.streamed > 0 && manner_ != Manner::drip) c.streamed += sent;
        }
    }

    static constexpr std::uint32_t getConfig = 9;

    Manner manner_;
    QByteArray payload_;
    QString config_;
    qsizetype size_;
    std::chrono::milliseconds late_;
    QTemporaryDir dir_;
    QString path_;
    int listener_ = -1;
    std::vector<int> clients_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> closed_{0};
    std::atomic<qint64> dripped_{0};
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    std::thread thread_;
};

}  // namespace quelt::test
