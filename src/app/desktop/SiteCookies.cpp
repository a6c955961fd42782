#include "SiteCookies.h"

namespace vesk {

SiteCookies& SiteCookies::shared() {
    static SiteCookies* store = new SiteCookies;
    return *store;
}

void SiteCookies::set(const QList<QNetworkCookie>& cookies) {
    if (cookies == cookies_) return;
    cookies_ = cookies;
    emit changed();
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
