// Downloads an update archive straight into a file, a block at a time, so
// that hundreds of megabytes never sit in memory; stops reading past a
// given size.
#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>

namespace vesk::UpdateDownload {

// The HTTP status of the answer, whose body is in `path` (created 0600); or
// why no answer came. At most `limit` + 1 bytes are written.
using Result = std::expected<int, QString>;
using Send = std::function<QCoro::Task<Result>(QUrl url, QString path, qint64 limit)>;

// The whole download may take at most this long: a server that sends a
// byte every few seconds never trips the idle time-out.
inline constexpr std::chrono::milliseconds deadline = std::chrono::hours(1);

// What a download that ran out of time reports.
QString timedOutText();

// The real download: no cookies, no cache, redirects only within the same
// origin, TLS verified, 30 s without data or `within` in all ends it.
Send live(std::chrono::milliseconds within = deadline);

}  // namespace vesk::UpdateDownload
