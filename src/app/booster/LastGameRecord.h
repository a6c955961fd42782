// The last game played, as the user-defaults store keeps it ("booster.last"
// and "booster.lastAt", seconds since 1970), and the last-game card the board
// made of it. A game in play is remembered again when another game was the
// last, or when the last remembering is over five minutes old.
#pragma once

#include "booster/BoosterLastGame.h"

#include <QDateTime>
#include <QString>

#include <optional>

class QSettings;

namespace vesk {

class LastGameRecord {
public:
    // Reads the stored game; a stored value of another kind, an empty id or
    // a time that is not positive is none.
    explicit LastGameRecord(QSettings* defaults);

    const std::optional<QString>& id() const { return id_; }
    const std::optional<QDateTime>& at() const { return at_; }

    // Whether the game in play is to be remembered again at `now`.
    bool dueFor(const QString& playing, const QDateTime& now) const;
    void remember(const QString& id, const QDateTime& at);
    // Forgets the last game when it is `id` (an own game removed).
    void forget(const QString& id);

    // The card as last shown.
    const std::optional<quelt::BoosterLastGame>& card() const { return card_; }
    // True when the card differs from the one shown before.
    bool show(std::optional<quelt::BoosterLastGame> card);

private:
    QSettings* defaults_;
    std::optional<QString> id_;
    std::optional<QDateTime> at_;
    std::optional<quelt::BoosterLastGame> card_;
};

}  // namespace vesk
