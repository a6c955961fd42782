// One talk with sway's command socket, in i3's message format: a magic word,
// the payload's length and the message's type, in the machine's byte order.
// sway's answers are outside input: a socket that answers garbage or
// announces a huge length ends the talk (failed(), with a line in the log)
// instead of growing the buffer. An answer is read as it comes, never waited
// for, and is never longer than largestAnswer. A socket that is slow to
// answer, or silent, is not taken for a broken one: a busy sway answers
// late, and its answer is still of use. The owner ends a talk it no longer
// needs; the caller never waits on one (the popover shows without it).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>

class QLocalSocket;

namespace vesk::platform {

class SwayIpc : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t runCommand = 0;
    static constexpr std::uint32_t getWorkspaces = 1;
    // The longest answer taken. The answers asked for are a list of the
    // shown workspaces (about 400 bytes each) and a command's results: a
    // desktop of hundreds of workspaces stays far below it.
    static constexpr qsizetype largestAnswer = 256 * 1024;
    // The farthest a coordinate of sway's goes from the origin, and the
    // largest size: beyond any desktop, and far enough inside int that sums
    // of a few of them never overflow.
    static constexpr int farthest = 1 << 24;

    // A message of `type` carrying `payload`.
    static QByteArray message(std::uint32_t type, const QByteArray& payload);
    // A rectangle of sway's ({x, y, width, height}), each number truncated
    // and held within ±farthest, the sizes within 0..farthest; what is not
    // a number counts 0.
    static QRect rectOf(const QJsonObject& rect);

    // Connects to the socket at `path`; the first message goes once it is
    // connected.
    explicit SwayIpc(const QString& path, QObject* parent = nullptr);
    ~SwayIpc() override;

    // Sends a request; its answer comes as answered() with the next index.
    void send(std::uint32_t type, const QByteArray& payload);
    // Ends the talk; nothing more is told.
    void close();

signals:
    // The `index`th answer of this talk (0 for the first request's), whole.
    void answered(int index, const QByteArray& payload);
    // The talk ended without the answers asked for (refused, broken,
    // garbage, too long): once, after which nothing more comes.
    void failed();

private:
    void read();
    void fail(const char* why);

    QPointer<QLocalSocket> socket_;
    QByteArray buffer_;
    QByteArray queued_;
    int asked_ = 0;
    int index_ = 0;
    bool done_ = false;
};

}  // namespace vesk::platform
