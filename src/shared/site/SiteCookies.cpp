/*
 * Keeps the last cookie list handed to `set` and lets coroutines wait for the first one: `set`
 * stores the list and emits `changed`, which wakes a pending `known`. The static helpers pick one
 * host's cookies out of a list and join them into a header line.
 */
#include "SiteCookies.h"

#include <QPointer>

namespace vesk {

SiteCookies& SiteCookies::shared() {
    static SiteCookies* store = new SiteCookies;
    return *store;
}

void SiteCookies::set(const QList<QNetworkCookie>& cookies) {
    // An empty first list still goes through while `known_` is false, so waiters learn that there
    // are no cookies.
    if (known_ && cookies == cookies_) return;
    known_ = true;
    cookies_ = cookies;
    emit changed();
}

QCoro::Task<bool> SiteCookies::known(double seconds, std::shared_ptr<quelt::Sleeper> sleeper,
                                     quelt::CancelToken cancel) {
    if (known_) co_return true;
    // The store may be destroyed during the sleep, so this is checked before a member is touched
    // again.
    QPointer<SiteCookies> self(this);
    // The pause ends early when they arrive (or the caller gives up).
    const quelt::CancelToken arrived;
    const QMetaObject::Connection told =
        connect(this, &SiteCookies::changed, this, [arrived] { arrived.cancel(); });
    // If `cancel` is already stopped, this runs at once and the sleep starts with `arrived`
    // cancelled.
    std::stop_callback relay(cancel.stopToken(), [arrived] { arrived.cancel(); });
    co_await sleeper->sleep(seconds, arrived);
    if (!self) co_return false;
    disconnect(told);
    co_return known_;
}

QList<QNetworkCookie> SiteCookies::forHost(const QList<QNetworkCookie>& cookies,
                                           const QString& host) {
    QList<QNetworkCookie> kept;
    if (host.isEmpty()) return kept;
    for (const QNetworkCookie& cookie : cookies) {
        const QString domain = cookie.domain();
        if (domain == host || domain == u'.' + host) kept.append(cookie);
    }
    return kept;
}

QByteArray SiteCookies::header(const QList<QNetworkCookie>& cookies) {
    QByteArray line;
    for (const QNetworkCookie& cookie : cookies) {
        if (!line.isEmpty()) line += "; ";
        line += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return line;
}

}  // namespace vesk
