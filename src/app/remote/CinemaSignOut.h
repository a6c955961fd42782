// Signs the user out of the cinema site: asks the site to end the session
// with the site's own cookies, then wipes the cinema window's website data
// whatever the answer, so signing out always succeeds here. The tray program
// asks (with the cookies the web helper told it); the helper, which holds
// the website data, wipes.
#pragma once

#include "service/HttpTransport.h"

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

namespace vesk::CinemaSignOut {

struct Options {
    // POST https://<main host>/api/auth/logout when empty.
    QUrl endpoint{};
    quelt::HttpTransport::Send send = quelt::HttpTransport::live();
    int timeoutMs = 15'000;
};

// The most bytes of the sign-out's answer read; the answer is not used.
inline constexpr qsizetype answerLimit = 4096;

// The sign-out endpoint on the cinema site's main host.
QUrl endpoint();

// Sends the sign-out with the main host's cookies among `cookies` (none: no
// request), waits for its answer or the time-out, then calls `wipe` (when
// given).
QCoro::Task<void> run(QList<QNetworkCookie> cookies, std::function<void()> wipe,
                      Options options = {});

}  // namespace vesk::CinemaSignOut
