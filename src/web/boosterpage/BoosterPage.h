// The booster page: the HTML resource with its pictures and fonts written
// in as data URLs, the message shim the page talks to, and the scheme that
// serves the page from memory.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace vesk::BoosterPage {

// "vesk-booster": registered before the application object exists.
inline constexpr auto scheme = "vesk-booster";
void registerScheme();
// The page's own address.
QUrl url();

// The page text, built once per process: the resource ":/vesk/booster/booster.html"
// with "__CLOUD0__"... and "__FONT_..." replaced by the files of "sky" and
// "fonts" beside it; a short notice page when the resource is missing.
const QString& page();
// The same from any resource folder (tests).
QString build(const QString& folder);
// The fallback page.
QString fallback();

// The script installed before the page's own: window.chrome.webview with
// postMessage and its listeners, window.__veskPush, and the web channel
// that carries both ways (posts queue until the channel is up).
const QString& shim();

// Whether the page may navigate to this address: only the page itself and
// about:blank.
bool allows(const QUrl& url);

// Serves the page text at url() and nothing else.
class SchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    SchemeHandler(QByteArray page, QObject* parent)
        : QWebEngineUrlSchemeHandler(parent), page_(std::move(page)) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    QByteArray page_;
};

}  // namespace vesk::BoosterPage
