#include "PageRequests.h"

#include "Downloads.h"
#include "NavigationPolicy.h"
#include "PageLoads.h"
#include "UserHand.h"
#include "desktop/Alerts.h"
#include "site/Site.h"

#include "Workspace.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QWebEngineDownloadRequest>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>

#include <utility>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(cinemaLog, "app.quelt.mac.cinema")

namespace vesk {

PageRequests::PageRequests(Parts parts, QObject* parent)
    : QObject(parent),
      window_(parts.window),
      view_(parts.view),
      hand_(*parts.hand),
      loads_(*parts.loads),
      workspace_(*parts.workspace),
      downloads_(*parts.downloads),
      appLink_(std::move(parts.appLink)) {}

void PageRequests::navigationRequested(QObject* object) {
    auto* request = qobject_cast<QWebEngineNavigationRequest*>(object);
    if (!request) return;
    const QUrl address = request->url();
    const bool mainFrame = request->isMainFrame();
    QPointer<PageRequests> self(this);
    using NavigationPolicy::Decision;
    switch (NavigationPolicy::forAction(address, mainFrame)) {
        case Decision::allow:
            if (mainFrame) hand_.noteLoad(address);
            request->accept();
            return;
        case Decision::cancel:
            request->reject();
            return;
        case Decision::openOutside:
            request->reject();
            // Another application is started only for the page itself, never
            // for an embedded frame, and only on the user's own act (the
            // engine passes other schemes on only after a click or key).
            if (!mainFrame) return refuse("another application for an embedded frame");
            hand_.ask([self, address](bool asked) {
                if (!self) return;
                if (!asked) return self->refuse("another application without the user's act");
                self->openOutside(address);
            });
            return;
        case Decision::openWithSystem:
            request->reject();
            hand_.ask([self, address](bool asked) {
                if (!self) return;
                if (!asked) return self->refuse("the browser without the user's act");
                self->workspace_.open(address);
            });
            return;
    }
}

void PageRequests::newWindowRequested(QObject* object) {
    auto* request = qobject_cast<QWebEngineNewWindowRequest*>(object);
    if (!request) return;
    const QUrl address = request->requestedUrl();
    // The engine knows whether a click or key led to the request, not which
    // frame asked; the user's act tells that: it went to the page itself or
    // to a frame in it.
    if (!request->isUserInitiated()) return refuse("a new window without the user's act");
    QPointer<PageRequests> self(this);
    hand_.ask([self, address](bool asked) {
        if (!self) return;
        if (!asked) return self->refuse("a new window from an embedded frame");
        using NavigationPolicy::WindowDecision;
        switch (NavigationPolicy::forNewWindow(address)) {
            case WindowDecision::nothing:
                return;
            case WindowDecision::loadInside:
                self->view_->setProperty("url", address);
                return;
            case WindowDecision::openWithSystem:
                self->workspace_.open(address);
                return;
            case WindowDecision::openOutside:
                self->openOutside(address);
                return;
        }
    });
}

void PageRequests::downloadRequested(QObject* request) {
    // The cinema profile serves one window at a time, so its downloads are
    // this window's to judge, also one whose window closed before the site
    // answered. The request's own view is never read: for such a download
    // there is none, and the engine's getter does not check (a crash).
    auto* download = qobject_cast<QWebEngineDownloadRequest*>(request);
    if (!download) return;
    // The engine names no frame for a download, and its answer is wanted
    // at once: a file of the cinema site is taken when the user has just
    // acted in the page itself, or when the page itself loaded its address
    // on such an act. A frame of another site may start one just after a
    // click in the page: its own files are still refused.
    const bool loadAsked = hand_.loadAsked(download->url());
    if (!NavigationPolicy::isSiteFile(download->url())) {
        download->cancel();
        return refuse("a download from another site");
    }
    if (!hand_.now() && !loadAsked) {
        download->cancel();
        return refuse("a download without the user's act in the page");
    }
    downloads_.take(download);
}

void PageRequests::refuse(const char* what) {
    // The address stays out of the log: it may carry a setup link or a
    // token.
    qCInfo(cinemaLog, "refused %s", what);
    emit refused();
}

void PageRequests::openOutside(const QUrl& address) {
    const QString scheme = address.scheme().toLower();
    if (scheme == u"vesk-retry") {
        loads_.retry();
        return;
    }
    if (scheme == u"vesk") {
        if (const auto page = Site::page(address)) loads_.open(*page);
        return;
    }
    if (scheme == u"quelt") {
        if (appLink_) appLink_(address);
        return;
    }
    if (!NavigationPolicy::mayOpenOutside(address)) return;
    if (workspace_.hasApplicationFor(address)) {
        workspace_.open(address);
        return;
    }
    if (scheme == u"magnet")
        Alerts::show(window_, u"Нет торрент-клиента"_s,
                     u"Magnet-ссылку открывает торрент-клиент, а на этом компьютере его нет. "
                     u"Поставь, например, "
                     "Transmission — и нажми ещё раз."_s,
                     {u"OK"_s});
}

}  // namespace vesk
