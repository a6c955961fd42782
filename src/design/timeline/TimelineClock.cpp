#include "timeline/TimelineClock.h"

#include "cards/Graphemes.h"

#include <QStringList>

namespace quelt::design::TimelineClock {

namespace {

// Characters compare whole and canonically: a space that carries a combining
// mark is another character, not a separator.
bool isSeparator(const QString& character) {
    const QString composed = character.normalized(QString::NormalizationForm_C);
    return composed == u" " || composed == u"\u202F" || composed == u"\u00A0";
}

// A letter by its first code point's Unicode category, or a full stop.
bool isPeriodCharacter(const QString& character) {
    if (character.normalized(QString::NormalizationForm_C) == u".") return true;
    if (character.isEmpty()) return false;
    const char32_t first = character.at(0).isHighSurrogate() && character.size() > 1
                               ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                               : character.at(0).unicode();
    return QChar::isLetter(first);
}

}  // namespace

Parts parts(const QString& text) {
    const QStringList characters = Graphemes::split(text);
    qsizetype separator = -1;
    for (qsizetype i = characters.size() - 1; i >= 0; --i) {
        if (isSeparator(characters[i])) {
            separator = i;
            break;
        }
    }
    if (separator < 0 || separator == characters.size() - 1) return {text, std::nullopt};
    QString tail;
    for (qsizetype i = separator + 1; i < characters.size(); ++i) {
        if (!isPeriodCharacter(characters[i])) return {text, std::nullopt};
        tail += characters[i];
    }
    return {characters.mid(0, separator).join(QString()), tail};
}

}  // namespace quelt::design::TimelineClock
