#include "releases/ReminderPlanner.h"

#include "releases/ReleaseCalendar.h"

#include <QHash>

#include <algorithm>

namespace quelt::ReminderPlanner {

namespace {

struct Slot {
    qint64 titleID;
    qint64 minute;  // whole minutes since 1970, truncated toward zero
    bool operator==(const Slot&) const = default;
};

size_t qHash(const Slot& slot, size_t seed = 0) {
    return qHashMulti(seed, slot.titleID, slot.minute);
}

std::optional<QDateTime> fireTime(const ReleaseEvent& event, ReleaseCalendar::DayFinder& days,
                                  int hour) {
    if (event.precision == ReleaseEvent::Precision::instant) return event.at;
    // The hour on the wall clock of the release day: after a jump that skips
    // it, the first moment after the jump; when it repeats, the first.
    CalendarMemo& memo = days.memo();
    return memo.moment(memo.date(days.day(event)), QTime(hour, 0));
}

// A candidate reminder: the event that holds a slot and the slot's minute.
struct Candidate {
    qint64 minute;
    qsizetype event;
};

}  // namespace

QList<PlannedReminder> plan(const QList<ReleaseEvent>& events, const QSet<qint64>& remindFor,
                            const QDateTime& now, const Calendar& calendar, int morningHour,
                            const std::optional<ReleaseText>& text, int limit) {
    if (remindFor.isEmpty() || events.isEmpty() || limit <= 0 || !now.isValid()) return {};
    const int hour = std::clamp(morningHour, 0, 23);
    const ReleaseText phrases = text ? *text : ReleaseText(now, calendar, QLocale());
    qint64 dueAfterMs = 0;
    if (__builtin_add_overflow(now.toMSecsSinceEpoch(), qint64(30'000), &dueAfterMs)) return {};

    QSet<qint64> seenIds;
    QHash<Slot, qsizetype> bySlot;
    ReleaseCalendar::DayFinder days(calendar);
    for (qsizetype i = 0; i < events.size(); ++i) {
        const ReleaseEvent& event = events[i];
        if (!remindFor.contains(event.titleID)) continue;
        if (seenIds.contains(event.id)) continue;
        seenIds.insert(event.id);
        const auto fireAt = fireTime(event, days, hour);
        if (!fireAt || !fireAt->isValid()) continue;
        const qint64 fireMs = fireAt->toMSecsSinceEpoch();
        if (fireMs <= dueAfterMs) continue;
        const Slot slot{event.titleID, fireMs / 60'000};
        const auto held = bySlot.constFind(slot);
        if (held != bySlot.cend()) {
            const double heldNumber = events[*held].number;
            if (heldNumber > 0 && !(event.number < heldNumber)) continue;
        }
        bySlot.insert(slot, i);
    }

    // In time order, then by the reminder's id as text ("rel-10" before
    // "rel-9"); ids are unique, so the order is total and only the kept
    // reminders need sorting and their texts.
    QList<Candidate> candidates;
    candidates.reserve(bySlot.size());
    for (auto it = bySlot.cbegin(); it != bySlot.cend(); ++it)
        candidates.append(Candidate{it.key().minute, it.value()});
    const auto before = [&](const Candidate& a, const Candidate& b) {
        if (a.minute != b.minute) return a.minute < b.minute;
        return QString::number(events[a.event].id) < QString::number(events[b.event].id);
    };
    const qsizetype kept = std::min<qsizetype>(limit, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + kept, candidates.end(), before);

    QList<PlannedReminder> out;
    out.reserve(kept);
    for (qsizetype i = 0; i < kept; ++i) {
        const ReleaseEvent& event = events[candidates[i].event];
        out.append(PlannedReminder{
            QStringLiteral("rel-") + QString::number(event.id),
            QDateTime::fromMSecsSinceEpoch(candidates[i].minute * 60'000, Qt::UTC),
            event.name.isEmpty() ? phrases.kindWord(event.kind) : event.name,
            phrases.reminder(event),
            event,
        });
    }
    return out;
}

}  // namespace quelt::ReminderPlanner
