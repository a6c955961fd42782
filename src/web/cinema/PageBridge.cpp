#include "PageBridge.h"

#include "BridgeMessage.h"
#include "CinemaBridge.h"
#include "site/Site.h"

#include <QQmlWebChannel>
#include <QQuickItem>

#include <utility>

using namespace Qt::StringLiterals;

namespace vesk {

namespace {

// An origin as the page's document names it ("https://host"), of the cinema
// site. "null" (an opaque origin) and any other site are not.
bool cinemaOrigin(const QString& origin) {
    const QUrl url(origin, QUrl::StrictMode);
    return url.path().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
           url.userInfo().isEmpty() && Site::isOurs(url);
}

}  // namespace

PageBridge::PageBridge(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
    QPointer<PageBridge> self(this);
    bridge_ = new CinemaBridge(
        [self](const QString& origin, const QJsonValue& body) {
            if (self) self->handleMessage(origin, body);
        },
        [self](const QString& origin, const QJsonValue& body,
               std::function<void(const QString&)> reply) {
            if (!self) return reply(u"off"_s);
            self->handlePush(origin, body, std::move(reply));
        },
        this);
    channel_ = new QQmlWebChannel(this);
    channel_->registerObject(u"vesk"_s, bridge_);
    connect(bridge_, &CinemaBridge::pageThemeChanged, this, &PageBridge::themeTold);
}

PageBridge::~PageBridge() {
    detach();
}

void PageBridge::detach() {
    bridge_->detach();
}

void PageBridge::handleMessage(const QString& origin, const QJsonValue& body) {
    // Only the cinema site's own page, in the main frame, may speak to the
    // application: the relay runs only there and names its document's
    // origin; the address the view shows now may already be another's.
    if (!cinemaOrigin(origin)) return;
    const auto message = BridgeMessage::read(body);
    if (!message) return;
    if (const auto* link = std::get_if<BridgeMessage::Link>(&message->value)) {
        parts_.setupLink(link->text);
    } else if (const auto* follow = std::get_if<BridgeMessage::Follow>(&message->value)) {
        parts_.followChanged(follow->on);
    } else if (const auto* conn = std::get_if<BridgeMessage::Connection>(&message->value)) {
        // The web engine has no magnification of its own beyond the zoom;
        // the owner gets the rectangle in the window, below the menu bar.
        const QRectF inView = BridgeMessage::inView(conn->rect, parts_.zoom(), 1.0);
        const QQuickItem* view = parts_.view();
        parts_.connectionClick(view ? view->mapRectToScene(inView) : inView);
    }
}

void PageBridge::handlePush(const QString& origin, const QJsonValue& body,
                            std::function<void(const QString&)> reply) {
    const auto operation = BridgeMessage::pushOperation(body);
    if (!cinemaOrigin(origin) || !operation) return reply(u"off"_s);
    if (!parts_.push(*operation, reply)) reply(u"off"_s);
}

}  // namespace vesk
