/*
 * Cinema page loads are followed from their start to success or failure, and pageShown_ decides
 * how a failure looks. Once a cinema page has loaded, a failure raises an alert and leaves the
 * page in place; before that, the view is given the error page, and failedPage_ keeps the address
 * it stands in for. The same flag limits the watchdog to the time when no cinema page shows.
 * Engine errors and watchdog timeouts both end in failed().
 */
#include "PageLoads.h"

#include "ErrorPage.h"
#include "desktop/Alerts.h"
#include "site/Site.h"

#include <QNetworkInformation>
#include <QQuickWindow>
#include <QTime>

#include <utility>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

// QWebEngineLoadingInfo::LoadStatus
enum LoadStatus { loadStarted = 0, loadStopped = 1, loadSucceeded = 2, loadFailed = 3 };

}  // namespace

PageLoads::PageLoads(QQuickWindow* window, QObject* view, std::chrono::milliseconds watchdog,
                     QObject* parent)
    : QObject(parent), window_(window), view_(view) {
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(watchdog);
    // A timeout is passed on as connection error -7, which classify() reads as "other", so the
    // user is not told that the network is down. Should stopping the view also report an abort
    // (-3), that one is ignored.
    connect(&watchdog_, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(view_, "stop");
        failed(watchedUrl_, NavigationPolicy::ErrorDomain::connection,
               NavigationPolicy::timedOutCode);
    });
    watchNetwork();
}

QUrl PageLoads::url() const {
    return view_ ? view_->property("url").toUrl() : QUrl();
}

void PageLoads::open(const QUrl& url) {
    failedPage_.reset();
    view_->setProperty("url", url);
}

void PageLoads::reload() {
    if (failedPage_)
        open(*failedPage_);
    else
        QMetaObject::invokeMethod(view_, "reload");
}

void PageLoads::retry() {
    retried_ = true;
    reload();
}

void PageLoads::loadingChanged(const QUrl& address, int status, int domain, int code) {
    switch (status) {
        case loadStarted:
            armWatchdog(address);
            return;
        case loadSucceeded:
            committed();
            emit succeeded();
            return;
        case loadFailed:
            failed(address, static_cast<NavigationPolicy::ErrorDomain>(domain), code);
            return;
        default:
            return;
    }
}

void PageLoads::committed() {
    // The error page's own load succeeds too, but its address is not the site's, so the flag stays
    // false and the next cinema load is still watched.
    pageShown_ = Site::isOurs(url());
    if (pageShown_) {
        watchdog_.stop();
        retried_ = false;
    }
}

void PageLoads::armWatchdog(const QUrl& address) {
    // Stopped before the test, so that a load of another site's address is not timed on behalf of
    // the one it replaced.
    watchdog_.stop();
    if (pageShown_ || !Site::isOurs(address)) return;
    watchedUrl_ = address;
    watchdog_.start();
}

void PageLoads::failed(const QUrl& failing, NavigationPolicy::ErrorDomain domain, int code) {
    // This comes before the ignored case returns: otherwise a cancelled load would still time out
    // later and bring up an error.
    watchdog_.stop();
    const NavigationPolicy::Failure kind = NavigationPolicy::classify(domain, code);
    if (kind == NavigationPolicy::Failure::ignored) return;
    const bool offline = kind == NavigationPolicy::Failure::offline;
    if (pageShown_) {
        Alerts::show(window_, offline ? u"Нет интернета"_s : u"Кинозал не ответил"_s,
                     u"Проверь интернет и попробуй ещё раз."_s, {u"OK"_s});
        return;
    }
    failedPage_ = NavigationPolicy::standIn(failing, failedPage_, url());
    showError(offline);
}

void PageLoads::showError(bool offline) {
    // The retry mark is read and cleared in one step, so the time is given just for the first
    // error page after a retry.
    const std::optional<QTime> retried =
        std::exchange(retried_, false) ? std::optional(QTime::currentTime()) : std::nullopt;
    QMetaObject::invokeMethod(view_, "loadHtml", Q_ARG(QString, ErrorPage::html(offline, retried)),
                              Q_ARG(QUrl, QUrl()));
}

void PageLoads::renderProcessEnded() {
    // With the process gone no page is showing. Clearing the flag first lets the watchdog time the
    // new load, and a failure then gets the error page instead of an alert over an empty view.
    pageShown_ = false;
    reload();
}

void PageLoads::watchNetwork() {
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (auto* info = QNetworkInformation::instance())
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability reachability) {
                    // Only full Online counts; reaching just the local network or site is treated
                    // as being offline.
                    networkChanged(reachability == QNetworkInformation::Reachability::Online);
                });
}

void PageLoads::networkChanged(bool online) {
    if (online && failedPage_) open(*failedPage_);
}

}  // namespace vesk
