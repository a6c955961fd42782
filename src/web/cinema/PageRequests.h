// Answers what the cinema page asks of its window beyond showing a page:
// navigations (kept inside, handed to the browser or another application),
// new windows and downloads. Anything that leaves the page needs the user's
// own act in the page itself; the rest is refused.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QQuickWindow;

namespace vesk::platform {
class Workspace;
}

namespace vesk {

class Downloads;
class PageLoads;
class UserHand;

class PageRequests : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QQuickWindow* window = nullptr;
        QObject* view = nullptr;
        UserHand* hand = nullptr;
        PageLoads* loads = nullptr;
        platform::Workspace* workspace = nullptr;
        Downloads* downloads = nullptr;
        // A quelt: link, for the application's own routing of opened links.
        std::function<void(const QUrl&)> appLink;
    };

    explicit PageRequests(Parts parts, QObject* parent = nullptr);

    // The view's requests (QWebEngineNavigationRequest,
    // QWebEngineNewWindowRequest, QWebEngineDownloadRequest).
    void navigationRequested(QObject* request);
    void newWindowRequested(QObject* request);
    void downloadRequested(QObject* request);
    // Hands an address to another application (the retry link included).
    void openOutside(const QUrl& url);

signals:
    // Something the page asked for was refused: it did not come from the
    // user's own click or key in the page itself.
    void refused();

private:
    void refuse(const char* what);

    QPointer<QQuickWindow> window_;
    QPointer<QObject> view_;
    UserHand& hand_;
    PageLoads& loads_;
    platform::Workspace& workspace_;
    Downloads& downloads_;
    std::function<void(const QUrl&)> appLink_;
};

}  // namespace vesk
