#include "RemoteCinema.h"

#include "menu/MainMenuBar.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>

#include <utility>

using namespace Qt::StringLiterals;

namespace vesk {

using HelperWire::Kind;

RemoteCinema::RemoteCinema(WebHelper& helper, const QUrl& start, QObject* parent)
    : CinemaHost(parent), helper_(&helper), start_(start) {
    connect(&helper, &WebHelper::received, this, &RemoteCinema::received);
    connect(&helper, &WebHelper::ended, this, &RemoteCinema::helperEnded);
}

RemoteCinema::~RemoteCinema() {
    answerAll();
}

void RemoteCinema::show() {
    if (!helper_ || closed_) return;
    QJsonObject body;
    if (!created_) {
        body.insert(u"page"_s, start_.toString(QUrl::FullyEncoded));
        if (zoom_) body.insert(u"zoom"_s, *zoom_);
        created_ = true;
    }
    helper_->send(Kind::showCinema, body);
    tellMenu();
}

void RemoteCinema::open(const QUrl& page) {
    if (!created_) {
        start_ = page;
        return;
    }
    if (helper_) helper_->tell(Kind::openPage, {{u"url"_s, page.toString(QUrl::FullyEncoded)}});
}

void RemoteCinema::setPageZoom(double zoom) {
    if (!created_) {
        zoom_ = zoom;
        return;
    }
    if (helper_) helper_->tell(Kind::pageZoom, {{u"zoom"_s, zoom}});
}

void RemoteCinema::runJavaScript(const QString& script, std::function<void(const QVariant&)> done) {
    if (!helper_ || !created_ || closed_) {
        if (done) done(QVariant());
        return;
    }
    const int id = ++nextRequest_;
    if (done) scripts_.insert(id, std::move(done));
    helper_->tell(Kind::runScript, {{u"id"_s, id}, {u"script"_s, script}});
}

void RemoteCinema::showConnectionFromPage(std::function<void(bool)> done) {
    if (!helper_ || !created_ || closed_) {
        if (done) done(false);
        return;
    }
    const int id = ++nextRequest_;
    if (done)
        scripts_.insert(id, [done = std::move(done)](const QVariant& shown) {
            done(shown.typeId() == QMetaType::Bool && shown.toBool());
        });
    helper_->tell(Kind::showConnection, {{u"id"_s, id}});
}

QCoro::Task<void> RemoteCinema::clearPageStorage() {
    if (!helper_ || !created_ || closed_) co_return;
    const int id = ++nextRequest_;
    QPointer<RemoteCinema> self(this);
    helper_->tell(Kind::clearStorage, {{u"id"_s, id}});
    while (self && !closed_) {
        const int done = co_await qCoro(this, &RemoteCinema::storageCleared);
        if (done == id || done < 0) co_return;
    }
}

void RemoteCinema::perform(Command command, const QVariant& argument) {
    if (!helper_ || !created_) return;
    QJsonObject body{{u"command"_s, quelt::rawValue(command)}};
    if (argument.isValid()) body.insert(u"argument"_s, argument.toString());
    helper_->tell(Kind::perform, body);
}

bool RemoteCinema::validate(Command) const {
    return focused_;
}

void RemoteCinema::setMenu(MainMenuBar* menu) {
    menu_ = menu;
}

// The helper's menu bar and keys show and run the program's own commands as
// the owner validates them: it is told their states when the window is
// made, and again whenever they change (the owner says when they may have)
// or the window's focus changes.
void RemoteCinema::tellMenu() {
    if (!helper_ || !created_ || closed_ || !menu_ || !menu_->answerer().validate) return;
    QJsonArray actions;
    for (const QString& action : MenuActions::ownCommands()) {
        const MainMenu::State state = menu_->answerer().validate(action);
        QJsonObject entry{{u"action"_s, action}, {u"enabled"_s, state.enabled}};
        if (state.title) entry.insert(u"title"_s, *state.title);
        actions.append(entry);
    }
    if (toldMenu_ == actions) return;
    toldMenu_ = actions;
    helper_->tell(Kind::menuState, {{u"actions"_s, actions}});
}

void RemoteCinema::received(const HelperWire::Message& message) {
    const QJsonObject& body = message.body;
    switch (message.kind) {
        case Kind::cinemaState: {
            const bool came = (body.value(u"visible").toBool() && !visible_) ||
                              (body.value(u"focused").toBool() && !focused_);
            visible_ = body.value(u"visible").toBool();
            focused_ = body.value(u"focused").toBool();
            tellMenu();
            if (came && onFront) onFront();
            break;
        }
        case Kind::zoomChosen: {
            const QJsonValue zoom = body.value(u"zoom");
            if (zoom.isDouble() && onZoomChosen) onZoomChosen(zoom.toDouble());
            break;
        }
        case Kind::pageSeen:
            if (onPageSeen) onPageSeen(QUrl(body.value(u"url").toString(), QUrl::StrictMode));
            break;
        case Kind::cinemaClosed:
            helperEnded();
            break;
        case Kind::connectionClick:
            if (onConnectionClick)
                onConnectionClick(QRectF(body.value(u"x").toDouble(), body.value(u"y").toDouble(),
                                         body.value(u"width").toDouble(),
                                         body.value(u"height").toDouble()));
            break;
        case Kind::setupLink:
            if (onSetupLink) onSetupLink(body.value(u"link").toString());
            break;
        case Kind::followChanged:
            if (onFollowChanged) onFollowChanged(body.value(u"on").toBool());
            break;
        case Kind::push: {
            const int id = body.value(u"id").toInt();
            QPointer<WebHelper> helper = helper_;
            auto reply = [helper, id](const QString& text) {
                if (helper) helper->tell(Kind::pushReply, {{u"id"_s, id}, {u"reply"_s, text}});
            };
            if (onPush)
                onPush(body.value(u"operation").toString(), reply);
            else
                reply(u"off"_s);
            break;
        }
        case Kind::appLink:
            if (onAppLink) onAppLink(QUrl(body.value(u"url").toString(), QUrl::StrictMode));
            break;
        case Kind::scriptDone:
            if (auto done = scripts_.take(body.value(u"id").toInt())) {
                const QJsonValue result = body.value(u"result");
                done(result.isUndefined() ? QVariant() : result.toVariant());
            }
            break;
        case Kind::storageCleared:
            emit storageCleared(body.value(u"id").toInt());
            break;
        case Kind::connectionShown:
            if (auto done = scripts_.take(body.value(u"id").toInt()))
                done(body.value(u"shown").toBool());
            break;
        default:
            break;
    }
}

void RemoteCinema::answerAll() {
    for (auto& done : std::exchange(scripts_, {}))
        if (done) done(QVariant());
    emit storageCleared(-1);
}

// The window went with the helper (or closed): the owner drops this object.
void RemoteCinema::helperEnded() {
    if (!created_ || closed_) return;
    closed_ = true;
    visible_ = focused_ = false;
    answerAll();
    emit closed();
}

}  // namespace vesk
