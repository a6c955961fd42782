/*
 * Keeps the newest connection events as finished text lines under one mutex and joins them into a
 * report on request. add() has describe() build the line before it takes the lock, and outside
 * text passes through cleaned() on the way; the event itself is not kept. share() formats a copy
 * taken by all(), so the lock is free while dates are being written.
 */
#include "tunnel/ConnectionJournal.h"

#include "base/AppBrand.h"
#include "base/Localized.h"
#include "base/TextKit.h"

#include <QRegularExpression>

#include <algorithm>

namespace quelt {

namespace {

constexpr qsizetype longRun = 16;
constexpr qsizetype lineCharacters = 160;

// Dots, slashes and colons end a run, and so do letters outside ASCII, so a long Russian word is
// left alone. In "host.example/abcdefghijklmnop" only the last piece, 16 characters long, is
// blanked.
bool isTokenCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-';
}

// Text from outside, made safe and short for one journal line.
QString cleaned(const QString& text) {
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (!isTokenCharacter(text[i])) {
            out.append(text[i] == u'\n' ? QChar(u' ') : text[i]);
            ++i;
            continue;
        }
        // A run is measured whole from its first character: 15 characters are copied as they
        // stand, while 16 or 40 become a single ellipsis.
        qsizetype end = i;
        while (end < n && isTokenCharacter(text[end])) ++end;
        if (end - i >= longRun) {
            out.append(QChar(0x2026));
        } else {
            out.append(QStringView(text).sliced(i, end - i));
        }
        i = end;
    }
    // Cutting has to come after blanking. Cut first, a key that starts at character 150 would
    // leave a piece of about 10 characters, too short to be blanked, and its beginning would show.
    return TextKit::graphemePrefix(TextKit::trimBlanks(out), lineCharacters);
}

// The locale's long date without the weekday and with a short month name,
// then its short time: "14 дек. 2026 г., 06:09", "Dec 14, 2026, 6:09 AM".
QString headerDateFormat(const QLocale& locale) {
    // Three or four d's are the weekday, while one or two are the day of the month and must stay.
    // The punctuation and spaces after the weekday go with it: "dddd, MMMM d, yyyy" becomes "MMMM
    // d, yyyy", and then "MMM d, yyyy" once the month is shortened.
    static const QRegularExpression weekday(QStringLiteral("d{3,4}[,.\u060C]?\\s*"));
    static const QRegularExpression longMonth(QStringLiteral("M{4}"));
    QString date = locale.dateFormat(QLocale::LongFormat);
    date.remove(weekday);
    date.replace(longMonth, QStringLiteral("MMM"));
    return date.trimmed() + QStringLiteral(", ") + locale.timeFormat(QLocale::ShortFormat);
}

// The locale's time with seconds, without the time zone.
QString entryTimeFormat(const QLocale& locale) {
    // In Qt's time formats t stands for the time zone; the blanks before it go too, so "HH:mm:ss
    // t" becomes "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    return locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
}

}  // namespace

ConnectionJournal::ConnectionJournal(int limit) : limit_(std::max(limit, 1)) {}

ConnectionJournal& ConnectionJournal::shared() {
    static ConnectionJournal journal(sharedLimit);
    return journal;
}

void ConnectionJournal::add(const Event& event, const QDateTime& at) {
    Entry entry{at, describe(event)};
    const std::lock_guard guard(lock_);
    entries_.append(std::move(entry));
    // With a limit of 200 the 201st entry pushes out the first. Oldest means added first, whatever
    // times the callers passed.
    if (entries_.size() > limit_) entries_.remove(0, entries_.size() - limit_);
}

QList<ConnectionJournal::Entry> ConnectionJournal::all() const {
    const std::lock_guard guard(lock_);
    // QList shares its data until one side changes, so this copy is cheap and a later add() leaves
    // it untouched.
    return entries_;
}

void ConnectionJournal::clear() {
    const std::lock_guard guard(lock_);
    entries_.clear();
}

QString ConnectionJournal::share(const ClientIdentity& identity, const QDateTime& now,
                                 const QTimeZone& timeZone, const QLocale& locale,
                                 const QCalendar& calendar) const {
    const QList<Entry> entries = all();
    QStringList lines{
        tr("%@, журнал подключения", AppBrand::name()),
        tr("снят: %@",
           locale.toString(now.toTimeZone(timeZone), headerDateFormat(locale), calendar)),
        tr("приложение: %@", identity.userAgent),
        QString(),
    };
    if (entries.isEmpty()) {
        lines.append(tr("событий пока нет"));
    } else {
        const QString timeFormat = entryTimeFormat(locale);
        for (const Entry& entry : entries)
            lines.append(locale.toString(entry.at.toTimeZone(timeZone), timeFormat, calendar) +
                         QStringLiteral("  ") + entry.text);
    }
    return lines.join(u'\n');
}

QString ConnectionJournal::describe(const Event& event) {
    return std::visit(
        [](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Event::Connected>) {
                return tr("подключено: %@, %lld мс", cleaned(e.node), qint64(e.ms));
            } else if constexpr (std::is_same_v<E, Event::Failed>) {
                return tr("не вышло: %@", cleaned(e.reason));
            } else if constexpr (std::is_same_v<E, Event::ServerPicked>) {
                return tr("выбран сервер: %@", cleaned(e.server));
            } else if constexpr (std::is_same_v<E, Event::ProfileRefreshed>) {
                return e.ok ? tr("настройка обновлена") : tr("настройку обновить не вышло");
            } else if constexpr (std::is_same_v<E, Event::Note>) {
                return cleaned(e.text);
            } else if constexpr (std::is_same_v<E, Event::Started>) {
                return tr("нажали включить");
            } else if constexpr (std::is_same_v<E, Event::Stopped>) {
                return tr("выключено");
            } else {
                // NoNetwork is the one alternative left for this branch. A new type added to
                // Event::Value without a branch of its own would compile and be given this text.
                return tr("телефон не в интернете");
            }
        },
        event.value());
}

}  // namespace quelt
