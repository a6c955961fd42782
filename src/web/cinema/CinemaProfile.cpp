#include "CinemaProfile.h"

#include "site/Site.h"
#include "site/SiteCookies.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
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

// The engine's cookie database under the storage path.
const QStringList& cookieFiles() {
    static const QStringList files{u"Cookies"_s, u"Cookies-journal"_s};
    return files;
}

// The site's cookies worth keeping for the next run: the main host's, with
// an expiry (a session's cookies end with the engine's session).
QList<QNetworkCookie> lasting(const QList<QNetworkCookie>& cookies) {
    QList<QNetworkCookie> kept;
    for (const QNetworkCookie& cookie : SiteCookies::forHost(cookies, Site::home().host()))
        if (!cookie.isSessionCookie()) kept.append(cookie);
    return kept;
}

}  // namespace

CinemaProfile::CinemaProfile(const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder) {
    QDir().mkpath(folder_);
    QFile::setPermissions(folder_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    purgeIfMarked(folder_);
    readSiteCookies();

    profile_ = new QQuickWebEngineProfile(this);
    profile_->setStorageName(u"cinema"_s);
    // A profile made without a name starts off the record, and a name alone
    // does not change that: the sign-in would end with every helper.
    profile_->setOffTheRecord(false);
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

QQuickWebEngineProfile* CinemaProfile::forView() {
    opened_ = true;
    return profile_;
}

void CinemaProfile::added(const QNetworkCookie& cookie) {
    bool known = false;
    for (QNetworkCookie& held : cookies_) {
        if (held.hasSameIdentifier(cookie)) {
            held = cookie;
            known = true;
            break;
        }
    }
    if (!known) cookies_.append(cookie);
    keepSiteCookies();
    emit cookiesChanged();
}

void CinemaProfile::removed(const QNetworkCookie& cookie) {
    cookies_.removeIf([&](const QNetworkCookie& held) { return held.hasSameIdentifier(cookie); });
    keepSiteCookies();
    emit cookiesChanged();
}

void CinemaProfile::readSiteCookies() {
    QFile file(QDir(folder_).filePath(QLatin1StringView(siteCookiesFile)));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1 << 20));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QJsonValue& raw : document.array()) {
        for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(raw.toString().toUtf8())) {
            // Only what this profile itself wrote, and still alive.
            if (cookie.isSessionCookie() || cookie.expirationDate() <= now) continue;
            if (lasting({cookie}).isEmpty()) continue;
            cookies_.append(cookie);
        }
    }
    kept_ = lasting(cookies_);
}

// The file holds what lets the user in on the site: written whole or not at
// all, and readable by the user alone (the folder is the user's alone too).
void CinemaProfile::keepSiteCookies() {
    const QList<QNetworkCookie> kept = lasting(cookies_);
    if (kept == kept_) return;
    const QString path = QDir(folder_).filePath(QLatin1StringView(siteCookiesFile));
    if (kept.isEmpty()) {
        QFile::remove(path);
        kept_ = kept;
        return;
    }
    QJsonArray raw;
    for (const QNetworkCookie& cookie : kept) raw.append(QString::fromUtf8(cookie.toRawForm()));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QJsonDocument(raw).toJson(QJsonDocument::Compact)) < 0 || !file.commit())
        return;
    kept_ = kept;
}

void CinemaProfile::wipe() {
    // An engine that never opened its cookie store here (no view used the
    // profile) would only delete them once a view does: its files go now.
    if (!opened_) {
        QDir storage(QDir(folder_).filePath(u"storage"_s));
        for (const QString& name : cookieFiles()) storage.remove(name);
    }
    profile_->cookieStore()->deleteAllCookies();
    cookies_.clear();
    keepSiteCookies();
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
