// The update archive's download against a local server that trickles its
// answer: the idle time-out never trips, the overall limit ends it.
#include "update/UpdateDownload.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Answers every connection with a header announcing `size` bytes and then
// sends one byte every `every`, or all of them at once when `every` is zero.
class Trickler {
public:
    // The signal handlers take the size and the pace by value, since they run long after the
    // constructor has returned.
    Trickler(qint64 size, std::chrono::milliseconds every) {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, size, every] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, size, every] {
                // readyRead can fire again on the same connection; the property keeps the answer
                // from being sent twice.
                if (socket->property("answered").toBool()) return;
                if (!socket->readAll().contains("\r\n\r\n")) return;
                socket->setProperty("answered", true);
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n"
                    "Content-Length: " +
                    QByteArray::number(size) + "\r\n\r\n");
                if (every == 0ms) {
                    socket->write(QByteArray(size, 'z'));
                    return;
                }
                // The timer is the socket's child and ends with it, so no byte is written to a
                // deleted socket.
                auto* timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket,
                                 [socket] { socket->write(QByteArray(1, 'z')); });
                timer->start(every);
            });
        });
        // Port 0 lets the system pick a free port; url() reads it back, so listening has to come
        // first.
        server_.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/mac/app.zip").arg(server_.serverPort()));
    }

private:
    QTcpServer server_;
};

}  // namespace

TEST(UpdateDownload, ATricklingServerRunsOutOfTime) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.zip.part"));
    // At one byte per 50 ms the announced million would take 50,000 seconds, so the 800 ms limit
    // strikes after some 16 bytes, while data is still arriving.
    Trickler server(1'000'000, 50ms);
    QElapsedTimer took;
    took.start();
    const UpdateDownload::Result result =
        quelt::test::run(UpdateDownload::live(800ms)(server.url(), path, 1'000'000));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), UpdateDownload::timedOutText());
    // A loose bound for slow machines, yet far below the time the whole body would need.
    EXPECT_LT(took.elapsed(), 10'000);
}

TEST(UpdateDownload, AQuickAnswerWithinTheLimitArrivesWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.zip.part"));
    Trickler server(4096, 0ms);
    const UpdateDownload::Result result =
        quelt::test::run(UpdateDownload::live(5s)(server.url(), path, 4096));
    ASSERT_TRUE(result.has_value()) << result.error().toStdString();
    // The result's value is the HTTP status; the body is found in the file at `path`.
    EXPECT_EQ(*result, 200);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(4096, 'z'));
}
