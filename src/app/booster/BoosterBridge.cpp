#include "BoosterBridge.h"

#include "BoosterModel.h"
#include "BoosterPageAction.h"
#include "desktop/SettingsKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace vesk {

BoosterBridge::BoosterBridge(BoosterModel& model, QSettings* defaults, Sink sink,
                             std::function<bool()> focused)
    : model_(model), defaults_(defaults), sink_(std::move(sink)), focused_(std::move(focused)) {}

void BoosterBridge::reset() {
    ready_ = false;
    sentArt_.clear();
}

void BoosterBridge::post(const QJsonObject& message) {
    sink_(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void BoosterBridge::focusChanged() {
    if (!ready_) return;
    post({{u"type"_s, u"focus"_s}, {u"on"_s, focused_ && focused_()}});
}

void BoosterBridge::receive(const QString& text) {
    const auto action = BoosterPageAction::read(text);
    if (!action) return;
    const QString& a = action->a;
    // A refusal of an own game, a failed start and a start without the
    // route stand until the user does something else.
    if (a != u"ready") model_.dismissNotices();
    if (a == u"ready") {
        ready_ = true;
        lastJSON_.clear();
        sentArt_.clear();
        const bool full =
            defaults_ &&
            defaults_->value(QString(SettingsKeys::boosterEffects)).toString() == u"full"_s &&
            defaults_->value(QString(SettingsKeys::boosterEffects)).typeId() == QMetaType::QString;
        post({{u"type"_s, u"effects"_s}, {u"full"_s, full}});
        focusChanged();
        render();
    } else if (a == u"play") {
        model_.play(action->id);
    } else if (a == u"boost") {
        model_.boost(action->id);
    } else if (a == u"games") {
        model_.connection().setGames(action->on);
    } else if (a == u"addgame") {
        model_.addCustom();
    } else if (a == u"rmgame") {
        model_.removeCustom(action->id);
    } else if (a == u"region") {
        model_.setRegion(action->id, action->region);
    } else if (a == u"conn") {
        BoosterConnection& c = model_.connection();
        // Without a setup the toggle does nothing; the page's line under
        // the title says where a setup is added.
        const bool on = c.phase() == BoosterConnection::Phase::on || c.isBusy();
        if (action->on != on) c.toggle();
    }
}

void BoosterBridge::render() {
    if (!ready_) return;
    quelt::BoosterBoard& board = model_.board();
    model_.fill(board);
    const quelt::BoosterView view = board.view();
    QString text = json(view);
    // The answers to the user's own requests go beside the view, apart from
    // the page's own lines: why a chosen program was refused (the page shows
    // it beside «+ Своя игра», where the user looks once the chooser has
    // closed), and what became of a game asked to start (beside the game).
    const auto& refusal = model_.refusal();
    const auto notice = model_.notice();
    if (refusal || notice) {
        QJsonObject state = view.encode();
        if (refusal) state.insert(u"refusal"_s, *refusal);
        if (notice) {
            using Kind = BoosterModel::Notice::Kind;
            const QString kind = notice->kind == Kind::approval    ? u"approval"_s
                                 : notice->kind == Kind::unboosted ? u"unboosted"_s
                                                                   : u"failed"_s;
            state.insert(
                u"notice"_s,
                QJsonObject{{u"kind"_s, kind}, {u"id"_s, notice->id}, {u"text"_s, notice->text}});
        }
        text = QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
    }
    // Keys in plain text order ("vesk-art:10" before "vesk-art:2"), each
    // picture just before the first state that names it.
    for (auto it = board.artPaths.cbegin(); it != board.artPaths.cend(); ++it) {
        const QString& key = it.key();
        if (sentArt_.contains(key)) continue;
        if (!text.contains(u'"' + key + u'"')) continue;
        sentArt_.insert(key);
        const auto data = artData(it.value());
        if (!data) continue;
        post({{u"type"_s, u"art"_s}, {u"key"_s, key}, {u"data"_s, *data}});
    }
    QString message = u"{\"type\":\"state\",\"state\":"_s + text + u'}';
    if (message == lastJSON_) return;
    lastJSON_ = message;
    sink_(message);
}

QString BoosterBridge::json(const quelt::BoosterView& view) {
    if (cachedView_ && *cachedView_ == view) return cachedJSON_;
    QString text = QString::fromUtf8(QJsonDocument(view.encode()).toJson(QJsonDocument::Compact));
    if (text.isEmpty()) text = u"{}"_s;
    cachedView_ = view;
    cachedJSON_ = text;
    return text;
}

std::optional<QString> BoosterBridge::artData(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > pictureLimit) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.read(pictureLimit + 1);
    if (bytes.isEmpty() || bytes.size() > pictureLimit) return std::nullopt;
    const QString lower = path.toLower();
    const QString type = lower.endsWith(u".png"_s)    ? u"image/png"_s
                         : lower.endsWith(u".webp"_s) ? u"image/webp"_s
                                                      : u"image/jpeg"_s;
    return u"data:"_s + type + u";base64,"_s + QString::fromLatin1(bytes.toBase64());
}

void BoosterBridge::windowShown() {
    model_.tick(true);
}

void BoosterBridge::windowActivated() {
    model_.tick(false);
}

void BoosterBridge::windowSeenChanged() {
    model_.lookAgain();
}

}  // namespace vesk
