// The member names of a configuration text, checked before the text is read
// into a document.
//
// The core matches a member name to a field case-insensitively, with Unicode
// simple folding ("ſ" reads as "s", "K" as "k"); a document reader keeps only
// one of two equal names. The service reads every name exactly and writes
// the core's document itself, so it never passes a name on; but it must see
// every member the sender wrote. A text is therefore refused when one of its
// names has a character outside ASCII, or when two names of one object are
// equal under the core's folding, each named with its place
// ("outbounds[0].streamSettings.SOCKOPT").
//
// Pure: no I/O, any thread. The configuration holds credentials: nothing here
// logs it, and refusal texts name places only.
#pragma once

#include "PrepareFailure.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace vesk::tunnel::CoreKeys {

// A name as the core matches it, for ASCII names (the only ones let through).
QString folded(QStringView name);

// The refusal, with the user's text; nothing when the names are sound. Text
// this reader cannot follow is refused as unreadable. Places are named from
// `root` on, the place of the text's own object.
std::optional<PrepareFailure> checkNames(QByteArrayView json, const QString& root = {});

}  // namespace vesk::tunnel::CoreKeys
