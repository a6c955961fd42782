// Which navigations of the cinema window stay inside, which go to the user's
// browser or another application, and how a failed load is read. Plain
// decisions over addresses and error codes, so the window only acts on them.
#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

namespace vesk::NavigationPolicy {

Q_NAMESPACE

enum class Decision {
    allow,           // load it in the cinema window
    cancel,          // drop it
    openOutside,     // cancel, then hand it to another application
    openWithSystem,  // cancel, then open it in the user's browser
};
Q_ENUM_NS(Decision)

// A navigation of the page (a link, a form, a script) to `url`.
Decision forAction(const QUrl& url, bool mainFrame);

enum class WindowDecision {
    nothing,
    loadInside,  // load it in the same view (no new window is ever made)
    openWithSystem,
    openOutside,
};
Q_ENUM_NS(WindowDecision)

// The page asks for a new window showing `url`.
WindowDecision forNewWindow(const QUrl& url);

// The schemes another application may be asked to open. Anything else
// (file:, custom schemes a page could abuse) is dropped.
bool mayOpenOutside(const QUrl& url);

// A download the cinema site hands out: from one of its own addresses, a
// blob the site's page made, or data a page wrote out. A file another site
// serves to a frame of the page is none of these.
bool isSiteFile(const QUrl& url);

enum class Failure {
    ignored,  // a cancelled or superseded load: nothing to show
    offline,  // the computer has no network
    other,    // the site did not answer, or answered wrongly
};
Q_ENUM_NS(Failure)

// The web engine's error domains (QWebEngineLoadingInfo::ErrorDomain).
enum class ErrorDomain { none, internal, connection, certificate, http, ftp, dns };
Q_ENUM_NS(ErrorDomain)

Failure classify(ErrorDomain domain, int code);

// The web engine's codes the rules above name.
inline constexpr int abortedCode = -3;
inline constexpr int timedOutCode = -7;
inline constexpr int networkChangedCode = -21;
inline constexpr int internetDisconnectedCode = -106;

// The page the error page stands in for: the failing address when it is a
// cinema page, else the page that already failed, else the current cinema
// page, else the start page.
QUrl standIn(const QUrl& failing, const std::optional<QUrl>& failedPage, const QUrl& current);

}  // namespace vesk::NavigationPolicy
