#include "NavigationPolicy.h"

#include "site/Site.h"

using namespace Qt::StringLiterals;

namespace vesk::NavigationPolicy {

namespace {

bool isWeb(const QString& scheme) {
    return scheme == u"http" || scheme == u"https";
}

}  // namespace

Decision forAction(const QUrl& url, bool mainFrame) {
    if (url.isEmpty()) return Decision::cancel;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"about" || scheme == u"blob" || scheme == u"data") return Decision::allow;
    if (!isWeb(scheme)) return Decision::openOutside;
    // Embedded players and widgets of any site load inside their frame.
    if (!mainFrame) return Decision::allow;
    if ((Site::isOurs(url) || Site::isMailLogin(url)) && !Site::isAppsPage(url))
        return Decision::allow;
    return Decision::openWithSystem;
}

WindowDecision forNewWindow(const QUrl& url) {
    if (url.isEmpty()) return WindowDecision::nothing;
    if (Site::isOurs(url) && !Site::isAppsPage(url)) return WindowDecision::loadInside;
    if (isWeb(url.scheme().toLower())) return WindowDecision::openWithSystem;
    return WindowDecision::openOutside;
}

bool mayOpenOutside(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"magnet" || scheme == u"mailto";
}

bool isSiteFile(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"data") return true;
    // "blob:https://host/id": the blob belongs to the origin written inside.
    if (scheme == u"blob") return Site::isOurs(QUrl(url.path(), QUrl::StrictMode));
    return Site::isOurs(url);
}

Failure classify(ErrorDomain domain, int code) {
    switch (domain) {
        case ErrorDomain::none:
            return Failure::ignored;
        case ErrorDomain::http:
            // An error status comes with the site's own page, which is shown
            // like any other, as a browser would; a negative code is a broken
            // answer (empty, too many redirects...).
            return code > 0 ? Failure::ignored : Failure::other;
        case ErrorDomain::internal:
        case ErrorDomain::connection:
        case ErrorDomain::dns:
            if (code == abortedCode) return Failure::ignored;
            if (code == internetDisconnectedCode || code == networkChangedCode)
                return Failure::offline;
            return Failure::other;
        case ErrorDomain::certificate:
        case ErrorDomain::ftp:
            return Failure::other;
    }
    return Failure::other;
}

QUrl standIn(const QUrl& failing, const std::optional<QUrl>& failedPage, const QUrl& current) {
    if (Site::isOurs(failing)) return failing;
    if (failedPage) return *failedPage;
    if (Site::isOurs(current)) return current;
    return Site::home();
}

}  // namespace vesk::NavigationPolicy
