// The localisations of the program's own texts, ordered by the user's
// language preference: the languages this build offers matched against the
// system's UI languages. Release names and release phrases choose their forms
// from the first of them.
#pragma once

#include <QString>
#include <QStringList>

namespace quelt::PreferredLocalizations {

// The languages whose texts this build carries; the development language
// "ru" first.
QStringList offered();

// The offered languages that the user's languages ask for, in the user's
// order ("en-US" asks for "en"; "ru_RU" for "ru"), each once. When none
// matches, the first offered language stands alone; with nothing offered the
// list is empty.
QStringList order(const QStringList& offered, const QStringList& userLanguages);

// order(offered(), the system's UI languages), worked out on each call.
QStringList current();

}  // namespace quelt::PreferredLocalizations
