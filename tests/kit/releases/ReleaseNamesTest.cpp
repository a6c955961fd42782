/*
 * Checks which of a release's two names is shown and where that preference comes from. pick
 * applies a given choice to a pair of names, prefersOriginalFor derives the choice from a list of
 * localisations, and order builds a list of languages from the offered and the wanted ones.
 */
#include "base/PreferredLocalizations.h"
#include "releases/ReleaseNames.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

TEST(ReleaseNames, PickTrimsTheOriginalOnlyWhenItIsChosen) {
    EXPECT_EQ(ReleaseNames::pick(u"Имя"_s, u" \n Frieren\u3000"_s, true), u"Frieren"_s);
    EXPECT_EQ(ReleaseNames::pick(u"Имя"_s, u"Frieren"_s, false), u"Имя"_s);
    // An original of nothing but U+2028 and a space trims to nothing, so the other name is used,
    // its own spaces kept.
    EXPECT_EQ(ReleaseNames::pick(u" Имя "_s, u"\u2028 "_s, true), u" Имя "_s);
    EXPECT_EQ(ReleaseNames::pick(QString(), QString(), true), QString());
}

TEST(ReleaseNames, OnlyAFirstLocalisationOtherThanRussianPrefersTheOriginal) {
    EXPECT_FALSE(ReleaseNames::prefersOriginalFor({u"ru"_s, u"en"_s}));
    EXPECT_FALSE(ReleaseNames::prefersOriginalFor({u"ru-RU"_s}));
    EXPECT_FALSE(ReleaseNames::prefersOriginalFor({}));
    EXPECT_TRUE(ReleaseNames::prefersOriginalFor({u"en"_s, u"ru"_s}));
    EXPECT_TRUE(ReleaseNames::prefersOriginalFor({u"uk"_s}));
}

TEST(ReleaseNames, TheProcessWideValueDoesNotChange) {
    EXPECT_EQ(ReleaseNames::prefersOriginal(), ReleaseNames::prefersOriginal());
    // The build offers only Russian, so its choice is Russian names.
    EXPECT_FALSE(ReleaseNames::prefersOriginal());
}

TEST(PreferredLocalizations, OfferedLanguagesInTheUsersOrder) {
    const QStringList offered{u"ru"_s, u"en"_s, u"pt-BR"_s};
    // A wanted language with a region, written with "-" or "_", finds the offered one without it,
    // and the result has the offered spelling.
    EXPECT_EQ(PreferredLocalizations::order(offered, {u"en-US"_s, u"ru_RU"_s}),
              (QStringList{u"en"_s, u"ru"_s}));
    // A language not on offer is skipped. The region rule doesn't work in reverse: "pt" below
    // doesn't find "pt-BR".
    EXPECT_EQ(PreferredLocalizations::order(offered, {u"de"_s, u"pt-BR"_s}),
              (QStringList{u"pt-BR"_s}));
    // Nothing asked for: the development language.
    EXPECT_EQ(PreferredLocalizations::order(offered, {u"de-DE"_s, u"pt"_s}),
              (QStringList{u"ru"_s}));
    EXPECT_EQ(PreferredLocalizations::order(offered, {}), (QStringList{u"ru"_s}));
    EXPECT_EQ(PreferredLocalizations::order({}, {u"en"_s}), QStringList());
    // "ru" does not serve "rus" or "ru" in another script's place.
    EXPECT_EQ(PreferredLocalizations::order({u"en"_s, u"ru"_s}, {u"rus"_s}),
              (QStringList{u"en"_s}));
}
