// Signs the user out of the cinema site: asks the site to end the session
// with the site's own cookies, then wipes the cinema window's website data
// whatever the answer, so signing out always succeeds here.
#pragma once

#include "service/HttpTransport.h"

#include <QList>
#include <QNetworkCookie>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

namespace vesk {

class CinemaProfile;

namespace CinemaSignOut {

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
// request), waits for its answer or the time-out, then calls `wipe`.
QCoro::Task<void> run(QList<QNetworkCookie> cookies, std::function<void()> wipe,
                      Options options = {});

// The same over the cinema window's profile.
QCoro::Task<void> run(CinemaProfile& profile, Options options = {});

}  // namespace CinemaSignOut

}  // namespace vesk
