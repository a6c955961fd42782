/*
 * Chooses between a title's two names, with the language preference read once and then shared by
 * all callers.
 */
#include "releases/ReleaseNames.h"

#include "base/PreferredLocalizations.h"
#include "base/TextKit.h"

using namespace Qt::StringLiterals;

namespace quelt::ReleaseNames {

QString pick(const QString& name, const QString& original, bool prefersOriginal) {
    if (!prefersOriginal) return name;
    QString trimmed = TextKit::trimWhitespaceAndNewlines(original);
    return trimmed.isEmpty() ? name : trimmed;
}

bool prefersOriginalFor(const QStringList& preferredLocalizations) {
    const QString first =
        preferredLocalizations.isEmpty() ? u"ru"_s : preferredLocalizations.first();
    // Only the start is compared, so "ru-RU" counts as Russian just like "ru", while "en-US" gives
    // true.
    return !first.startsWith(u"ru"_s);
}

bool prefersOriginal() {
    static const bool value = prefersOriginalFor(PreferredLocalizations::current());
    return value;
}

}  // namespace quelt::ReleaseNames
