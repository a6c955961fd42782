// The cinema site's cookies as the program knows them. The web engine that
// holds them runs in the web helper, which tells the tray program the main
// host's cookies when it starts and whenever they change; the reminders and
// the sign-out ask the site with them. They are kept in memory only: the
// engine's own store is where they live.
#pragma once

#include "base/CancelToken.h"
#include "base/Clock.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace vesk {

class SiteCookies : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The program's one store.
    static SiteCookies& shared();

    QList<QNetworkCookie> cookies() const { return cookies_; }
    // Whether the helper has told them since the program started: until
    // then, no cookie known is not the same as no cookie.
    bool isKnown() const { return known_; }
    void set(const QList<QNetworkCookie>& cookies);

    // Waits until the cookies are known, at most `seconds`; whether they
    // are. The store must outlive the wait.
    QCoro::Task<bool> known(double seconds, std::shared_ptr<quelt::Sleeper> sleeper,
                            quelt::CancelToken cancel = quelt::CancelToken::none());

    // The cookies of one host: a cookie of the host itself or of the host
    // with a leading dot. A parent domain's cookie, or one of a host that
    // merely ends with the same letters, is not the host's.
    static QList<QNetworkCookie> forHost(const QList<QNetworkCookie>& cookies, const QString& host);
    // The Cookie header for those cookies ("a=1; b=2"), empty without any.
    static QByteArray header(const QList<QNetworkCookie>& cookies);

signals:
    // The cookies changed, or became known.
    void changed();

private:
    QList<QNetworkCookie> cookies_;
    bool known_ = false;
};

}  // namespace vesk
