// The user's own games: the programs added to the booster by hand, in the
// user's order, as the user-defaults store keeps them ("booster.custom"),
// with their icons in the art cache and the program folders they are routed
// and matched by. A chosen program is refused when its folder would take in
// a whole shared folder of programs; the refusal stays until the user does
// something else on the page.
#pragma once

#include "booster/BoosterCustomGame.h"

#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

class QSettings;

namespace vesk {

class BoosterOwnGames {
public:
    // Reads the stored games; a stored list that does not read whole is
    // none. Icons are looked for under `cacheRoot`.
    BoosterOwnGames(QSettings* defaults, QString cacheRoot);

    const QList<quelt::BoosterCustomGame>& games() const { return games_; }
    bool isEmpty() const { return games_.isEmpty(); }
    bool contains(const QString& id) const;
    std::optional<quelt::BoosterCustomGame> game(const QString& id) const;
    // Own-game id → local icon file.
    const QMap<QString, QString>& icons() const { return icons_; }
    // The folder whose programs belong to an own game ("/" at the end), or
    // nothing.
    std::optional<QString> folder(const QString& id) const;
    // Own games as the kit's matcher sees them: their program folders.
    QList<quelt::BoosterCustomGame> forMatching() const;

    // A chosen program taken as an own game (new, or one already added).
    struct Taken {
        QString id;
        QString folder;
    };
    enum class NotTaken {
        unusable,  // no absolute path, or no folder of its own to tell
        refused,   // its folder is shared with other programs: see refusal()
    };
    std::expected<Taken, NotTaken> take(const QString& chosen);
    // Removes an own game, its stored record and its icon; false when there
    // is none of that id.
    bool remove(const QString& id);

    // Why the last chosen program was not taken.
    const std::optional<QString>& refusal() const { return refusal_; }
    // False when there was no refusal to dismiss.
    bool dismissRefusal();

private:
    void save();
    void noteFolder(const quelt::BoosterCustomGame& game);

    QSettings* defaults_;
    QString cacheRoot_;
    QList<quelt::BoosterCustomGame> games_;
    QMap<QString, QString> icons_;
    QMap<QString, QString> folders_;  // own-game id → program folder ("/" at the end)
    std::optional<QString> refusal_;
};

}  // namespace vesk
