// The sites a user may send past the tunnel: a fixed catalogue of domestic
// groups, the normaliser of what the user typed, and the merge of both into
// one plain list of domain names.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quelt::BypassSites {

struct Group {
    QString id;
    QStringList domains;

    bool operator==(const Group&) const = default;
};

// The four built-in groups "banks", "gov", "shops" and "vkya", in this order.
// Every entry is a lower-case two-label ASCII domain, listed once overall.
const QList<Group>& groups();

// How many sites a user may add; the callers that take input apply it.
inline constexpr int customLimit = 100;

// A typed site (bare name, "www." or "*." form, whole URL) as a lower-case
// ASCII domain name, Cyrillic labels in their "xn--" form; nothing when the
// text cannot be such a name (one label, an IP address, a bad character).
std::optional<QString> normalize(QStringView typed);

// The domains of the chosen groups in catalogue order, then the custom sites
// that normalise, each name once at its first place.
QStringList domains(const QStringList& groups, const QStringList& custom);

}  // namespace quelt::BypassSites
