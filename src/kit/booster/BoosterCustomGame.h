// A game the user added by choosing an application. Its JSON form is a
// storage format (the user's list of own games in the settings).
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>

namespace quelt {

struct BoosterCustomGame {
    QString id;  // "my-" and up to 12 hexadecimal digits
    QString name;
    QString path;

    // The folder whose programs count as this game: the path ending in
    // exactly one "/".
    QString folder() const;

    // "my-" and the last 12 lower-case hexadecimal digits (no leading zeros)
    // of the 64-bit FNV-1a hash of the path's UTF-8 bytes, taken as given.
    static QString idFor(const QString& path);

    QJsonObject encode() const;
    static std::expected<BoosterCustomGame, QString> decode(const QJsonValue& value);
    bool operator==(const BoosterCustomGame&) const = default;
};

}  // namespace quelt
