// Steam's key-value text format (VDF), read leniently: the launcher's
// library list and application manifests are written in it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace quelt::GameFinder {

// A VDF value: text, or an object from lower-cased key to value.
struct Vdf {
    struct Member;

    bool isObject = true;
    QString text;
    std::vector<Member> members;      // in the order first seen
    QHash<QString, qsizetype> index;  // filled once the object has a few members

    const Vdf* find(const QString& key) const;
    // The member's object, or nothing when it is missing or text.
    const Vdf* object(const QString& key) const;
    // The member's text, or nothing when it is missing or an object.
    std::optional<QString> textOf(const QString& key) const;
    // Sets a member, replacing an earlier one of the same key (whatever its
    // kind) in its place; returns the stored value.
    Vdf& set(const QString& key, Vdf value);

private:
    qsizetype indexOf(const QString& key) const;
};
struct Vdf::Member {
    QString key;
    Vdf value;
};

// Steam's key-value text. Never fails; malformed text gives what could be
// read. Objects nested deeper than vdfDepthLimit are read past and dropped.
inline constexpr int vdfDepthLimit = 64;
Vdf parseVDF(QStringView text);
Vdf parseVDF(const QByteArray& utf8);

}  // namespace quelt::GameFinder
