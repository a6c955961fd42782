/*
 * Gives a game the user added its id and folder, and carries it to and from its stored JSON.
 */
#include "booster/BoosterCustomGame.h"

#include "base/StoredForm.h"
#include "booster/LauncherFiles.h"

namespace quelt {

QString BoosterCustomGame::folder() const {
    return GameFinder::folder(path);
}

QString BoosterCustomGame::idFor(const QString& path) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : path.toUtf8()) {
        // The cast to quint8 matters where char is signed: the byte 0xD0 would otherwise widen to
        // a number with all upper bits set and change the hash, and with it stored ids.
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    const QString hex = QString::number(hash, 16);
    return QStringLiteral("my-") + hex.right(12);
}

QJsonObject BoosterCustomGame::encode() const {
    return {{"id", id}, {"name", name}, {"path", path}};
}

std::expected<BoosterCustomGame, QString> BoosterCustomGame::decode(const QJsonValue& value) {
    StoredForm::Reader r(value, u"customGame");
    BoosterCustomGame g{r.text(u"id"), r.text(u"name"), r.text(u"path")};
    if (!r.ok()) return std::unexpected(r.error());
    return g;
}

}  // namespace quelt
