// The lines the tunnel service sends, read one whole line at a time and at
// most `limit` bytes long (the line break not counted). A longer line is no
// line of the service's wire: it is refused as a whole, never read as its
// first part (which may parse as an answer of its own) nor in pieces, and
// what follows it is read as the next line.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <optional>

namespace vesk::platform {

class ServiceLine {
public:
    struct Read {
        // Past the limit: refused, its text not kept.
        bool overlong = false;
        // The line without its line break.
        QByteArray text;
    };

    explicit ServiceLine(qint64 limit) : limit_(limit) {}

    // The next line that arrived in `device`, or an over-long one (told once,
    // then passed over to its end as it arrives); nothing while the next line
    // is still coming.
    std::optional<Read> next(QIODevice& device);

private:
    qint64 limit_;
    // Passing over the rest of an over-long line.
    bool skipping_ = false;
};

}  // namespace vesk::platform
