// The window's end of the cinema page's bridge: the web channel that the
// relay in the page reaches, and the page's messages, taken only from the
// cinema site's own main frame and handed to the window's owner.
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

class QQmlWebChannel;
class QQuickItem;

namespace vesk {

class CinemaBridge;

class PageBridge : public QObject {
    Q_OBJECT
public:
    struct Parts {
        // The web view (once it exists) and its page zoom, which place the
        // page's connection button in the window.
        std::function<QQuickItem*()> view;
        std::function<double()> zoom;
        // The owner's: a setup link, a follow, the connection button's
        // rectangle in the window, and a push (nothing: it is answered "off").
        std::function<void(const QString&)> setupLink;
        std::function<void(bool)> followChanged;
        std::function<void(const QRectF&)> connectionClick;
        std::function<bool(const QString& operation, std::function<void(const QString&)> reply)>
            push;
    };

    explicit PageBridge(Parts parts, QObject* parent = nullptr);
    ~PageBridge() override;

    QQmlWebChannel* channel() const { return channel_; }
    // From now on posts are dropped and pushes answered "off".
    void detach();

    // `origin` is the origin of the main-frame document that sent the
    // message; messages from any origin but the cinema site's are refused.
    void handleMessage(const QString& origin, const QJsonValue& body);
    void handlePush(const QString& origin, const QJsonValue& body,
                    std::function<void(const QString&)> reply);

signals:
    // The page's theme colour changed without a load.
    void themeTold();

private:
    Parts parts_;
    QQmlWebChannel* channel_ = nullptr;
    CinemaBridge* bridge_ = nullptr;
};

}  // namespace vesk
