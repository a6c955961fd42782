/*
 * Runs a table of notes through ServerNoteCard::split and compares each whole Note, a headline
 * followed by optional text. The rows probe the split at a stop followed by a blank, the limit of
 * 60 characters for a headline, and the trimming of blanks and stops.
 */
#include "TestSupport.h"

#include "cards/ServerNoteCard.h"

using namespace quelt::design;
using namespace Qt::StringLiterals;
using ServerNoteCard::Note;

namespace {

struct Case {
    const char* name;
    QString note;
    // An empty headline and std::nullopt for the text are different kinds of nothing: a blank note
    // gives both, while an overlong one gives an empty headline and all of itself as text.
    Note expected;
};

// Counts pieces, not code units: 60 flags make a string of 240 units.
QString repeated(const char* piece, int times) {
    QString text;
    for (int i = 0; i < times; ++i) text += QString::fromUtf8(piece);
    return text;
}

}  // namespace

TEST(ServerNoteCard, SplitsANoteByItsRules) {
    // The two lengths lie on either side of the limit.
    const QString sixty = repeated("а", 60);
    const QString sixtyOne = repeated("а", 61);
    // A flag is one character as the user sees it, though four code units.
    const QString flags = repeated("\U0001F1F7\U0001F1FA", 60);
    const Case cases[] = {
        {"two sentences",
         u"Сервер обновлён. Подключитесь заново."_s,
         {u"Сервер обновлён"_s, u"Подключитесь заново."_s}},
        {"short, no split", u"Всё работает."_s, {u"Всё работает"_s, std::nullopt}},
        {"ellipsis goes", u"..Скоро..."_s, {u"Скоро"_s, std::nullopt}},
        {"60 before the stop splits", sixty + u". Дальше"_s, {sixty, u"Дальше"_s}},
        {"61 before the stop does not",
         sixtyOne + u". Дальше"_s,
         {QString(), sixtyOne + u". Дальше"_s}},
        {"60 flags count as 60", flags + u". Дальше"_s, {flags, u"Дальше"_s}},
        {"long without a stop is text", sixtyOne, {QString(), sixtyOne}},
        {"60 without a stop is headline", sixty, {sixty, std::nullopt}},
        {"a version does not split", u"Версия 2.1 вышла"_s, {u"Версия 2.1 вышла"_s, std::nullopt}},
        {"starts with the split", u". Остальное"_s, {QString(), u"Остальное"_s}},
        {"keeps further blanks", u"Раз.  Два"_s, {u"Раз"_s, u" Два"_s}},
        {"trimmed first", u"  \n Раз. Два \t\n"_s, {u"Раз"_s, u"Два"_s}},
        {"empty", QString(), {QString(), std::nullopt}},
        {"blank", u" \n\t "_s, {QString(), std::nullopt}},
        {"stops only", u"....."_s, {QString(), std::nullopt}},
        {"stops with blanks split", u". . ."_s, {QString(), u". ."_s}},
    };
    for (const Case& c : cases) EXPECT_EQ(ServerNoteCard::split(c.note), c.expected) << c.name;
}
