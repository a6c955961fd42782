#include "CinemaSignOut.h"

#include "site/Site.h"
#include "site/SiteCookies.h"

using namespace Qt::StringLiterals;

namespace vesk::CinemaSignOut {

QUrl endpoint() {
    return Site::home().resolved(QUrl(u"/api/auth/logout"_s));
}

QCoro::Task<void> run(QList<QNetworkCookie> cookies, std::function<void()> wipe, Options options) {
    const QList<QNetworkCookie> ours = SiteCookies::forHost(cookies, Site::home().host());
    if (!ours.isEmpty()) {
        QNetworkRequest request(options.endpoint.isEmpty() ? endpoint() : options.endpoint);
        request.setTransferTimeout(options.timeoutMs);
        request.setRawHeader("Cookie", SiteCookies::header(ours));
        request.setAttribute(quelt::HttpTransport::bodyLimitAttribute, answerLimit);
        // Whatever comes back (an error status, nothing, a time-out), the
        // local wipe follows.
        // Named, not a temporary inside co_await: GCC 12 destroys such
        // temporaries twice.
        quelt::HttpTransport::Request signOut{request, "POST", {}};
        const quelt::CancelToken never = quelt::CancelToken::none();
        co_await options.send(std::move(signOut), never);
    }
    if (wipe) wipe();
}

}  // namespace vesk::CinemaSignOut
