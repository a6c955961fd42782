/*
 * Turns a moment into date or time text for one locale. For dates, the language (and for English
 * the territory) selects a pattern from constant tables, and a scanner walks it once, copying
 * literals and replacing each run of one letter with a number or a name. Times start from the
 * locale's own short format, used whole for a 12-hour clock and rewritten to two-digit hour and
 * minute otherwise. Both take the wall-clock value from the calendar passed in and give an empty
 * text when it is invalid.
 */
#include "base/DateText.h"

#include <array>
#include <string_view>

namespace quelt::DateText {

namespace {

struct Patterns {
    const char* dayShortMonth;
    const char* dayMonth;
    const char* weekdayDayMonth;
    const char* yearMonth;
};

// CLDR's patterns for the skeletons MMMd, MMMMd, MMMMEEEEd and yMMMM. The
// month alone (skeleton MMMM) is "LLLL" in every language listed.
struct LanguagePatterns {
    QLocale::Language language;
    Patterns patterns;
};

// Used for a language that has no entry in the table.
constexpr Patterns dayFirst{"d MMM", "d MMMM", "EEEE, d MMMM", "LLLL y"};

constexpr std::array table{
    LanguagePatterns{QLocale::Russian, {"d MMM", "d MMMM", "EEEE, d MMMM", "LLLL y 'г'."}},
    LanguagePatterns{QLocale::Ukrainian, {"d MMM", "d MMMM", "EEEE, d MMMM", "LLLL y 'р'."}},
    LanguagePatterns{QLocale::Belarusian, {"d MMM", "d MMMM", "EEEE, d MMMM", "LLLL y"}},
    LanguagePatterns{QLocale::Kazakh, {"d MMM", "d MMMM", "d MMMM, EEEE", "y 'ж'. LLLL"}},
    LanguagePatterns{QLocale::German, {"d. MMM", "d. MMMM", "EEEE, d. MMMM", "MMMM y"}},
    LanguagePatterns{QLocale::French, {"d MMM", "d MMMM", "EEEE d MMMM", "MMMM y"}},
    LanguagePatterns{QLocale::Spanish,
                     {"d MMM", "d 'de' MMMM", "EEEE, d 'de' MMMM", "MMMM 'de' y"}},
    LanguagePatterns{QLocale::Italian, {"d MMM", "d MMMM", "EEEE d MMMM", "MMMM y"}},
    LanguagePatterns{QLocale::Portuguese,
                     {"d 'de' MMM", "d 'de' MMMM", "EEEE, d 'de' MMMM", "MMMM 'de' y"}},
    LanguagePatterns{QLocale::Polish, {"d MMM", "d MMMM", "EEEE, d MMMM", "LLLL y"}},
    LanguagePatterns{QLocale::Turkish, {"d MMM", "d MMMM", "d MMMM EEEE", "MMMM y"}},
    LanguagePatterns{QLocale::Japanese, {"M月d日", "M月d日", "M月d日EEEE", "y年M月"}},
    LanguagePatterns{QLocale::Chinese, {"M月d日", "M月d日", "M月d日EEEE", "y年M月"}},
    LanguagePatterns{QLocale::Korean, {"MMM d일", "MMMM d일", "MMMM d일 EEEE", "y년 MMMM"}},
};

// English writes the month first in the United States and a few places
// that follow it, the day first elsewhere.
constexpr Patterns englishMonthFirst{"MMM d", "MMMM d", "EEEE, MMMM d", "MMMM y"};
constexpr Patterns englishDayFirst{"d MMM", "d MMMM", "EEEE d MMMM", "MMMM y"};

// English is settled before the table is searched, since its order depends on the territory; a
// locale without a territory counts as month first. The reference returned points into constant
// tables, so it stays valid for the whole run.
const Patterns& patternsFor(const QLocale& locale) {
    if (locale.language() == QLocale::English) {
        switch (locale.territory()) {
            case QLocale::UnitedStates:
            case QLocale::Canada:
            case QLocale::Philippines:
            case QLocale::PuertoRico:
            case QLocale::AnyTerritory:
                return englishMonthFirst;
            default:
                return englishDayFirst;
        }
    }
    for (const auto& entry : table)
        if (entry.language == locale.language()) return entry.patterns;
    return dayFirst;
}

// Pads with the locale's own zero, so that the digits are all of one script: 5 with minDigits 2
// gives "05" in Latin digits. The width is only a minimum, so 2026 with 1 stays whole. A negative
// number is left unpadded, as zeros would land before its minus sign.
QString number(const QLocale& locale, qint64 n, int minDigits) {
    QString digits = locale.toString(n);
    const qsizetype missing = minDigits - digits.size();
    if (missing > 0 && n >= 0) digits.prepend(locale.zeroDigit().repeated(missing));
    return digits;
}

// ASCII letters only, so that characters such as "月" or "년" may stand in a pattern without quotes.
bool isPatternLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

QString pattern(const QLocale& locale, Fields fields) {
    const Patterns& p = patternsFor(locale);
    switch (fields) {
        case Fields::dayShortMonth:
            // The tables hold UTF-8 bytes, which must be decoded as such for the Cyrillic and East
            // Asian literals.
            return QString::fromUtf8(p.dayShortMonth);
        case Fields::dayMonth:
            return QString::fromUtf8(p.dayMonth);
        case Fields::weekdayDayMonth:
            return QString::fromUtf8(p.weekdayDayMonth);
        case Fields::month:
            return QStringLiteral("LLLL");
        case Fields::yearMonth:
            return QString::fromUtf8(p.yearMonth);
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return {};
}

QString render(const QString& pattern, const QDateTime& t, const Calendar& calendar,
               const QLocale& locale) {
    const QDate d = calendar.date(t);
    if (!d.isValid()) return {};
    QLocale digits = locale;
    // Without this a year could come out grouped, as "2,026". It is set on a copy, and names are
    // still taken from the caller's locale.
    digits.setNumberOptions(QLocale::OmitGroupSeparator);

    QString out;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // '' is an apostrophe; otherwise a quoted literal up to the next
            // lone quote.
            if (i + 1 < n && pattern[i + 1] == u'\'') {
                out += u'\'';
                i += 2;
                continue;
            }
            // Inside quotes letters are plain text: "d 'de' MMMM" on 17 December gives "17 de
            // diciembre" in Spanish. A quote that is never closed makes the rest of the pattern
            // literal.
            ++i;
            while (i < n) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < n && pattern[i + 1] == u'\'') {
                        out += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern[i++];
            }
            continue;
        }
        if (!isPatternLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        // The length of the run chooses the form, so the whole run is consumed before the letter
        // is looked at.
        qsizetype count = 1;
        while (i + count < n && pattern[i + count] == c) ++count;
        i += count;
        switch (c.unicode()) {
            case u'y':
                // Two letters mean the last two digits: 2026 gives "26" and 2005 gives "05".
                // Adding 100 before the second remainder keeps the result from 0 to 99 for
                // negative years too. Other lengths write the full year, padded to the run's
                // length.
                if (count == 2)
                    out += number(digits, ((d.year() % 100) + 100) % 100, 2);
                else
                    out += number(digits, d.year(), int(count));
                break;
            case u'M':
            case u'L': {
                const bool alone = c == u'L';
                // For September, one letter gives "9", two give "09", three the short name, and
                // four or more the long name. M and L differ only in the names, where L takes the
                // stand-alone form.
                if (count <= 2)
                    out += number(digits, d.month(), int(count));
                else {
                    const auto width = count == 3 ? QLocale::ShortFormat : QLocale::LongFormat;
                    out += alone ? locale.standaloneMonthName(d.month(), width)
                                 : locale.monthName(d.month(), width);
                }
                break;
            }
            case u'd':
                out += number(digits, d.day(), int(count));
                break;
            case u'E':
                out += locale.dayName(d.dayOfWeek(),
                                      count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
                break;
            default:
                // Letters with no meaning here are copied as they stand, so they show up in the
                // text.
                out += QString(count, c);
        }
    }
    return out;
}

QString format(const QDateTime& t, const Calendar& calendar, const QLocale& locale, Fields fields) {
    return render(pattern(locale, fields), t, calendar, locale);
}

namespace {

// The letters of a Qt time format outside quotes.
QString formatLetters(const QString& format) {
    QString letters;
    bool quoted = false;
    for (QChar c : format) {
        // A doubled quote flips the flag twice and so leaves it as it was; no special case is
        // needed.
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted)
            letters += c;
    }
    return letters;
}

// The locale's short time format cut to hour and minute, both with two digits.
QString hourMinuteFormat(const QLocale& locale) {
    // Works on runs of letters: "H:mm:ss" becomes "HH:mm:", and then the seconds run removes the
    // colon before it, leaving "HH:mm". The removal stops at a letter or a quote, so quoted text
    // is not eaten.
    const QString shortFormat = locale.timeFormat(QLocale::ShortFormat);
    QString out;
    bool quoted = false;
    const qsizetype n = shortFormat.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = shortFormat[i];
        if (c == u'\'') {
            quoted = !quoted;
            // Quotes are kept in the result because QLocale reads it as a format again and must
            // still see the literal as one.
            out += c;
            ++i;
            continue;
        }
        if (quoted || !isPatternLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        qsizetype count = 1;
        while (i + count < n && shortFormat[i + count] == c) ++count;
        i += count;
        if (c == u'h' || c == u'H') {
            out += QStringLiteral("HH");
        } else if (c == u'm') {
            out += QStringLiteral("mm");
        } else if (c == u's' || c == u'z') {
            // Drop the field with the separator written before it.
            while (!out.isEmpty() && !isPatternLetter(out.back()) && out.back() != u'\'')
                out.chop(1);
        } else {
            out += QString(count, c);
        }
    }
    return out.trimmed();
}

}  // namespace

bool uses12HourClock(const QLocale& locale) {
    // Qt marks the day half with "a" or "A", as in "h:mm AP". Quoted text is taken out first,
    // since a literal word may contain the same letter.
    const QString letters = formatLetters(locale.timeFormat(QLocale::ShortFormat));
    return letters.contains(u'a') || letters.contains(u'A');
}

QString clock(const QDateTime& t, const Calendar& calendar, const QLocale& locale) {
    const QTime time = calendar.time(t);
    if (!time.isValid()) return {};
    // The 12-hour case must leave here: the rewriting below turns "h" into "HH" and would pad the
    // hour.
    if (uses12HourClock(locale)) return locale.toString(time, QLocale::ShortFormat);
    return locale.toString(time, hourMinuteFormat(locale));
}

}  // namespace quelt::DateText
