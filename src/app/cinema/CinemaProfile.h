// The cinema window's website data store: one persistent web profile for the
// process (cookies, storage, cache), shared by the cinema window, the
// sign-out and the release reminders. The web engine cannot list its cookies
// on demand, so the profile mirrors them as the engine reports them.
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

    QQuickWebEngineProfile* profile() const { return profile_; }
    QString folder() const { return folder_; }

    // Every cookie the engine holds, as far as it has reported them.
    QList<QNetworkCookie> cookies() const { return cookies_; }
    // Removes every cookie, the HTTP cache, and marks the folder's site
    // storage to be purged before the engine next opens it (the engine of
    // this Qt cannot remove all site data while it runs).
    void wipe();

    // The folder's marker of a pending purge, and the purge itself.
    static constexpr auto purgeMarker = "purge-site-data";
    static void purgeIfMarked(const QString& folder);

signals:
    void cookiesChanged();

private:
    void added(const QNetworkCookie& cookie);
    void removed(const QNetworkCookie& cookie);

    QString folder_;
    QQuickWebEngineProfile* profile_ = nullptr;
    QList<QNetworkCookie> cookies_;
};

}  // namespace vesk
