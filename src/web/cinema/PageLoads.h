// Follows the cinema window's page loads: a watchdog on a first cinema page
// that hangs, each failure turned into an alert (a cinema page is on screen)
// or the error page standing in for the page that failed, and the ways back
// to it (the error page's retry link, the network's return, a restarted
// render process).
#pragma once

#include "NavigationPolicy.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

class QQuickWindow;

namespace vesk {

class PageLoads : public QObject {
    Q_OBJECT
public:
    PageLoads(QQuickWindow* window, QObject* view, std::chrono::milliseconds watchdog,
              QObject* parent = nullptr);

    // The page the error page stands in for.
    std::optional<QUrl> failedPage() const { return failedPage_; }
    // Whether a cinema page has been shown since the render process began.
    bool pageShown() const { return pageShown_; }

    void open(const QUrl& url);
    // The page again: the one that failed, else the one shown.
    void reload();
    // "Повторить" on the error page.
    void retry();

    // The view's load of `url` started, stopped, succeeded or failed
    // (QWebEngineLoadingInfo's status, error domain and code).
    void loadingChanged(const QUrl& url, int status, int domain, int code);
    // The failure handler: an error of the web engine for `failing`.
    void failed(const QUrl& failing, NavigationPolicy::ErrorDomain domain, int code);
    // The network came back (or went away).
    void networkChanged(bool online);
    void renderProcessEnded();

signals:
    // A page loaded.
    void succeeded();

private:
    QUrl url() const;
    void armWatchdog(const QUrl& url);
    void committed();
    void showError(bool offline);
    void watchNetwork();

    QPointer<QQuickWindow> window_;
    QPointer<QObject> view_;
    std::optional<QUrl> failedPage_;
    // "Повторить" was pressed on the error page; the next error page says
    // that it tried.
    bool retried_ = false;
    bool pageShown_ = false;
    QTimer watchdog_;
    QUrl watchedUrl_;
};

}  // namespace vesk
