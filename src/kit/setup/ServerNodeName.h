// Display names of the service's nodes, taken from entrance labels such as
// "🇩🇪 Франкфурт ②" or "🇳🇱 Амстердам · игры": the flag apart from the bare
// place name, games entrances told from ordinary ones.
#pragma once

#include "setup/ServerProfile.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quelt::ServerNodeName {

struct Label {
    std::optional<QString> flag;
    QString name;

    bool operator==(const Label&) const = default;
};

// The name of a node: the label of its first ordinary entrance (relay
// entrances never count; a games entrance only when there is nothing else),
// taken apart; nothing when the node has no entrance or the name is empty.
std::optional<Label> of(QStringView node, const QList<ServerProfile::Entrance>& entrances);

// The first flag of the label, and the label without any flag, without a
// trailing circled number ①–⑳ and then without a trailing "· игры", trimmed
// of blanks (line breaks stay).
Label split(QStringView label);

// Whether an entrance's id has the games form: lower-case Latin letters,
// "hy-" and digits, and nothing else.
bool isGames(const ServerProfile::Entrance& entrance);

// Whether one user-perceived character holds a regional indicator symbol
// (U+1F1E6–U+1F1FF), the stuff flag emoji are made of.
bool isFlag(QStringView character);

}  // namespace quelt::ServerNodeName
