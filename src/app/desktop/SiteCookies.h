// The cinema site's cookies as the program knows them. The web engine that
// holds them runs in the web helper, which tells the tray program the main
// host's cookies whenever they change; the reminders ask the site with them.
// They are kept in memory only: the engine's own store is where they live.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

namespace vesk {

class SiteCookies : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The program's one store.
    static SiteCookies& shared();

    QList<QNetworkCookie> cookies() const { return cookies_; }
    void set(const QList<QNetworkCookie>& cookies);

    // The cookies of one host: a cookie of the host itself or of the host
    // with a leading dot. A parent domain's cookie, or one of a host that
    // merely ends with the same letters, is not the host's.
    static QList<QNetworkCookie> forHost(const QList<QNetworkCookie>& cookies, const QString& host);
    // The Cookie header for those cookies ("a=1; b=2"), empty without any.
    static QByteArray header(const QList<QNetworkCookie>& cookies);

signals:
    void changed();

private:
    QList<QNetworkCookie> cookies_;
};

}  // namespace vesk
