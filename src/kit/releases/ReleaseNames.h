// The name shown for a title: its Russian name, or its original name for a
// user whose program speaks another language.
#pragma once

#include <QString>
#include <QStringList>

namespace quelt::ReleaseNames {

// The trimmed `original` when `prefersOriginal` and it is not empty after
// trimming white space and line breaks; otherwise `name` unchanged.
QString pick(const QString& name, const QString& original, bool prefersOriginal);

// Whether the first preferred localisation ("ru" when there is none) is not
// Russian.
bool prefersOriginalFor(const QStringList& preferredLocalizations);

// prefersOriginalFor(PreferredLocalizations::current()), worked out once per
// process at the first call (thread-safe) and fixed afterwards: a change of
// the user's language takes effect at the next start.
bool prefersOriginal();

}  // namespace quelt::ReleaseNames
