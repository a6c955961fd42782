// The object the cinema page reaches through the web channel. It exposes
// three calls: `post` (a message without answer), `push` (a message
// answered through the `answered` signal) and `themeChanged` (the page's
// theme colour changed without a load; it carries nothing: the window reads
// the colour itself). The channel lives in the
// application's own script world of the main frame, where the page's
// scripts cannot reach it; the application's relay there names the origin
// of the document it runs in with every message. It holds the window
// controller weakly: once the controller is gone, posts are dropped and
// pushes answered "off".
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>

namespace vesk {

class CinemaBridge : public QObject {
    Q_OBJECT

public:
    using PostHandler = std::function<void(const QString& origin, const QJsonValue&)>;
    using PushHandler = std::function<void(const QString& origin, const QJsonValue&,
                                           std::function<void(const QString&)>)>;

    CinemaBridge(PostHandler post, PushHandler push, QObject* parent = nullptr);

    Q_INVOKABLE void post(const QString& origin, const QJsonValue& message);
    Q_INVOKABLE void push(double id, const QString& origin, const QJsonValue& message);
    Q_INVOKABLE void themeChanged();

    // Called by the owner when the handlers' target is gone.
    void detach();

signals:
    void answered(double id, const QString& text);
    void pageThemeChanged();

private:
    PostHandler post_;
    PushHandler push_;
};

}  // namespace vesk
