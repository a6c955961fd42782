// The cinema window's website data store: one persistent web profile for the
// process (cookies, storage, cache), shared by the cinema window, the
// sign-out and the release reminders. The web engine cannot list its cookies
// (it reports those it sets, never those it loads from its disk), so the
// profile mirrors them as the engine reports them, and keeps the site's own
// lasting cookies beside the engine's store: a helper that has just started
// knows them before any page loads.
#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QString>

class QQuickWebEngineProfile;

namespace vesk {

class CinemaProfile : public QObject {
    Q_OBJECT

public:
    // A profile whose data lives in `folder` (made when missing). Site data
    // wiped by a sign-out is purged from the folder here, before the engine
    // opens it again.
    explicit CinemaProfile(const QString& folder, QObject* parent = nullptr);
    ~CinemaProfile() override;

    // The process's profile, under the application's data folder; made on
    // first use on the GUI thread.
    static CinemaProfile& shared();

    // The engine's profile for a view: the engine opens its stores on disk
    // once a view uses it.
    QQuickWebEngineProfile* forView();
    QString folder() const { return folder_; }

    // Every cookie the engine holds, as far as it has reported them, and
    // the site's own lasting cookies kept from earlier runs.
    QList<QNetworkCookie> cookies() const { return cookies_; }
    // Removes every cookie, the HTTP cache, and marks the folder's site
    // storage to be purged before the engine next opens it (the engine of
    // this Qt cannot remove all site data while it runs).
    void wipe();

    // The folder's marker of a pending purge, and the purge itself.
    static constexpr auto purgeMarker = "purge-site-data";
    static void purgeIfMarked(const QString& folder);
    // Where the site's own lasting cookies are kept, in the folder.
    static constexpr auto siteCookiesFile = "site-cookies.json";

signals:
    void cookiesChanged();

private:
    void added(const QNetworkCookie& cookie);
    void removed(const QNetworkCookie& cookie);
    void readSiteCookies();
    void keepSiteCookies();

    QString folder_;
    QQuickWebEngineProfile* profile_ = nullptr;
    QList<QNetworkCookie> cookies_;
    QList<QNetworkCookie> kept_;  // as last written
    bool opened_ = false;
};

}  // namespace vesk
