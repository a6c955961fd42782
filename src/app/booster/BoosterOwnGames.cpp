/*
 * Keeps the user's own games as one list plus two maps keyed by game id, one for icons and one for
 * program folders. Only the list is stored; the constructor reads it back and derives both maps
 * again from each game's path and the cache folder. take() and remove() change the list, write it
 * out through save(), and then bring the maps into line, so a new way of changing games_ has to do
 * all three.
 */
#include "BoosterOwnGames.h"

#include "BoosterArtCache.h"
#include "DesktopGames.h"

#include "base/Localized.h"
#include "desktop/SettingsKeys.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vesk {

using quelt::BoosterCustomGame;

BoosterOwnGames::BoosterOwnGames(QSettings* defaults, QString cacheRoot)
    : defaults_(defaults), cacheRoot_(std::move(cacheRoot)) {
    if (defaults_) {
        if (const QVariant stored = defaults_->value(QString(SettingsKeys::boosterCustom));
            stored.typeId() == QMetaType::QByteArray) {
            const QJsonDocument doc = QJsonDocument::fromJson(stored.toByteArray());
            QList<BoosterCustomGame> games;
            // The list is built aside and adopted only when every entry decodes: with three
            // entries and a bad second one, games_ stays empty rather than holding one game.
            bool ok = doc.isArray();
            for (const QJsonValue& v : doc.array()) {
                auto g = BoosterCustomGame::decode(v);
                if (!g) {
                    ok = false;
                    break;
                }
                games.append(*g);
            }
            if (ok) games_ = games;
        }
    }
    for (const BoosterCustomGame& g : games_) {
        if (const auto icon = BoosterArtCache::icon(cacheRoot_, g)) icons_.insert(g.id, *icon);
        noteFolder(g);
    }
}

bool BoosterOwnGames::contains(const QString& id) const {
    return std::any_of(games_.cbegin(), games_.cend(), [&](const auto& c) { return c.id == id; });
}

std::optional<BoosterCustomGame> BoosterOwnGames::game(const QString& id) const {
    for (const BoosterCustomGame& c : games_)
        if (c.id == id) return c;
    return std::nullopt;
}

std::optional<QString> BoosterOwnGames::folder(const QString& id) const {
    const auto it = folders_.constFind(id);
    if (it == folders_.cend()) return std::nullopt;
    return *it;
}

QList<BoosterCustomGame> BoosterOwnGames::forMatching() const {
    QList<BoosterCustomGame> out;
    // The folder takes the place of the program's path in the copy handed out. A game without a
    // known folder is left out, though games() still lists it.
    for (const BoosterCustomGame& c : games_)
        if (const auto folder = folders_.constFind(c.id); folder != folders_.cend())
            out.append(BoosterCustomGame{c.id, c.name, *folder});
    return out;
}

std::expected<BoosterOwnGames::Taken, BoosterOwnGames::NotTaken> BoosterOwnGames::take(
    const QString& chosen) {
    // The canonical path resolves symbolic links, so two links to one program lead to the same id
    // below. It is empty for a file that does not exist, which the next check turns away.
    const QString path = QFileInfo(chosen).canonicalFilePath();
    if (!path.startsWith(u'/') || path.size() < 2) return std::unexpected(NotTaken::unusable);
    // An application whose folder would take in every program of a shared
    // folder is not taken as a game; the user is told why, since the
    // chooser has simply closed.
    const auto folder = DesktopGames::programFolder(path);
    if (!folder) {
        if (folder.error() != DesktopGames::NoFolder::shared)
            return std::unexpected(NotTaken::unusable);
        refusal_ = quelt::tr(
            "Эту программу не добавить: она лежит в общей папке с другими программами, и "
            "через игровой сервер пошли бы они все.");
        return std::unexpected(NotTaken::refused);
    }
    refusal_.reset();
    QString name = DesktopGames::displayName(path);
    // The suffix is matched in any case: "Chess.APP" becomes "Chess", and a bare ".app" becomes
    // empty and gets the fallback name.
    if (name.toLower().endsWith(u".app"_s)) name.chop(4);
    if (name.isEmpty()) name = quelt::tr("Своя игра");
    const QString id = BoosterCustomGame::idFor(path);
    const auto existing =
        std::find_if(games_.cbegin(), games_.cend(), [&](const auto& c) { return c.id == id; });
    const bool added = existing == games_.cend();
    // A game already added keeps its stored record and its place in the list. This is a copy, so
    // it stays valid when append() moves the list's storage.
    const BoosterCustomGame game = added ? BoosterCustomGame{id, name, path} : *existing;
    if (added) {
        games_.append(game);
        save();
    }
    // Folder and icon are refreshed for a known game too, so choosing a program again picks up a
    // changed icon.
    folders_.insert(id, *folder);
    if (const auto icon = BoosterArtCache::icon(cacheRoot_, game))
        icons_.insert(id, *icon);
    else
        icons_.remove(id);
    return Taken{id, *folder};
}

bool BoosterOwnGames::remove(const QString& id) {
    const auto it =
        std::find_if(games_.begin(), games_.end(), [&](const auto& c) { return c.id == id; });
    if (it == games_.end()) return false;
    games_.erase(it);
    save();
    folders_.remove(id);
    // take() yields an empty string when the game had no icon, and then no file is deleted.
    if (const auto icon = icons_.take(id); !icon.isEmpty()) QFile::remove(icon);
    return true;
}

bool BoosterOwnGames::dismissRefusal() {
    if (!refusal_) return false;
    refusal_.reset();
    return true;
}

void BoosterOwnGames::save() {
    QJsonArray array;
    for (const BoosterCustomGame& c : games_) array.append(c.encode());
    // Without a store the games last only as long as this object. The JSON is written as a byte
    // array, the one type the constructor accepts.
    if (defaults_)
        defaults_->setValue(QString(SettingsKeys::boosterCustom),
                            QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void BoosterOwnGames::noteFolder(const BoosterCustomGame& game) {
    if (const auto folder = DesktopGames::programFolder(game.path))
        folders_.insert(game.id, *folder);
    else
        folders_.remove(game.id);
}

}  // namespace vesk
