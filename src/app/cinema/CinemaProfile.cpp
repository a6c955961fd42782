#include "CinemaProfile.h"

#include "Site.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

// The folders of site data that the engine keeps under a profile's storage
// path; cookies and the cache have their own calls.
const QStringList& siteDataFolders() {
    static const QStringList folders{
        u"Local Storage"_s,  u"Session Storage"_s, u"IndexedDB"_s,
        u"Service Worker"_s, u"databases"_s,       u"File System"_s,
        u"blob_storage"_s,   u"WebStorage"_s,      u"Shared Dictionary"_s};
    return folders;
}

}  // namespace

CinemaProfile::CinemaProfile(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder) {
    QDir().mkpath(folder_);
    QFile::setPermissions(folder_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    purgeIfMarked(folder_);

    profile_ = new QQuickWebEngineProfile(this);
    profile_->setStorageName(u"cinema"_s);
    profile_->setPersistentStoragePath(QDir(folder_).filePath(u"storage"_s));
    profile_->setCachePath(QDir(folder_).filePath(u"cache"_s));
    profile_->setPersistentCookiesPolicy(QQuickWebEngineProfile::AllowPersistentCookies);
    profile_->setHttpCacheType(QQuickWebEngineProfile::DiskHttpCache);
    profile_->setHttpUserAgent(profile_->httpUserAgent() + u' ' + Site::userAgentTail());

    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &CinemaProfile::added);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &CinemaProfile::removed);
    store->loadAllCookies();
}

CinemaProfile::~CinemaProfile() = default;

CinemaProfile& CinemaProfile::shared() {
    static CinemaProfile* profile =
        new CinemaProfile(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                              .filePath(u"cinema"_s));
    return *profile;
}

void CinemaProfile::added(const QNetworkCookie& cookie) {
    for (QNetworkCookie& known : cookies_) {
        if (known.hasSameIdentifier(cookie)) {
            known = cookie;
            emit cookiesChanged();
            return;
        }
    }
    cookies_.append(cookie);
    emit cookiesChanged();
}

void CinemaProfile::removed(const QNetworkCookie& cookie) {
    cookies_.removeIf([&](const QNetworkCookie& known) { return known.hasSameIdentifier(cookie); });
    emit cookiesChanged();
}

void CinemaProfile::wipe() {
    profile_->cookieStore()->deleteAllCookies();
    cookies_.clear();
    emit cookiesChanged();
    profile_->clearHttpCache();
    QFile marker(QDir(folder_).filePath(QLatin1StringView(purgeMarker)));
    if (marker.open(QIODevice::WriteOnly)) marker.close();
}

void CinemaProfile::purgeIfMarked(const QString& folder) {
    QDir dir(folder);
    if (!dir.exists(QLatin1StringView(purgeMarker))) return;
    const QDir storage(dir.filePath(u"storage"_s));
    for (const QString& name : siteDataFolders()) QDir(storage.filePath(name)).removeRecursively();
    dir.remove(QLatin1StringView(purgeMarker));
}

}  // namespace vesk
