// The short Russian phrases of the release screens and reminders: what a
// release is, when it comes relative to today, the pill and subtitle of a
// release in a list, the countdown, day headers, today's line, a title's
// status and the counts of episodes and titles.
//
// Each phrase for people is looked up with its Russian template as the key
// (a text value stands as "%@", a count as "%lld"); counts use the table
// "Counts". The lookup follows the user's language, not `locale`; without a
// translation the template itself is shown with the values put in. Clock,
// date and number texts are the locale's and are never looked up.
#pragma once

#include "base/Calendar.h"
#include "releases/ReleaseEvent.h"
#include "releases/ReleaseKind.h"
#include "releases/TitleDetail.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelt {

class ReleaseText {
public:
    struct Countdown {
        QString lead;
        QString value;
        bool operator==(const Countdown&) const = default;
    };

    // `calendar` is kept with its locale replaced by `locale`. The program's
    // preferred localisations (for usesRussianForms) are read once here
    // unless given.
    ReleaseText(QDateTime now, Calendar calendar, QLocale locale);
    ReleaseText(QDateTime now, Calendar calendar, QLocale locale,
                QStringList preferredLocalizations);

    const QDateTime& now() const { return now_; }
    const Calendar& calendar() const { return calendar_; }
    const QLocale& locale() const { return locale_; }

    // Counts take the three Russian forms: a Russian `locale`, or else a
    // program whose first preferred localisation is Russian.
    bool usesRussianForms() const;

    QString what(const ReleaseEvent& event) const;
    QString kindWord(ReleaseKind kind) const;
    QString episodes(qint64 count) const;
    // None for `unknown`.
    std::optional<QString> statusWord(TitleDetail::Status status) const;
    std::optional<QString> time(const ReleaseEvent& event) const;
    QString clock(const QDateTime& t) const;
    // Days from today to the event's release day; 1 is tomorrow.
    qint64 dayOffset(const ReleaseEvent& event) const;
    QString when(const ReleaseEvent& event) const;
    QString when(const QDateTime& t) const;
    QString day(const QDateTime& t) const;
    QString pill(const ReleaseEvent& event) const;
    QString subtitle(const ReleaseEvent& event, bool underDayHeader) const;
    Countdown countdown(const ReleaseEvent& to) const;
    QString dayHeader(const QDateTime& t) const;
    QString todayEyebrow() const;
    // The reminder's body for the event.
    QString reminder(const ReleaseEvent& event) const;
    // "5 тайтлов".
    QString titles(qint64 count) const;

    // An episode number with at most one fraction digit, a tie going to the
    // even digit, in the locale's digits without grouping: 12 → "12",
    // 12.25 → "12,2" in Russian, 1234.5 → "1234,5".
    static QString number(double value, const QLocale& locale);

private:
    qint64 offset(const QDateTime& dayStart) const;
    QString words(const QDateTime& dayStart, const std::optional<QString>& time) const;
    QString shortWeekday(const QDateTime& t) const;
    QString wideWeekday(const QDateTime& t) const;
    QString shortDate(const QDateTime& t, bool fullMonth) const;
    bool isNumbered(const ReleaseEvent& event) const;

    QDateTime now_;
    Calendar calendar_;
    QLocale locale_;
    QStringList preferredLocalizations_;
};

}  // namespace quelt
