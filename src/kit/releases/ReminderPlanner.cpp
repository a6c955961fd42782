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

std::optional<QDateTime> fireTime(const ReleaseEvent& event, const Calendar& calendar, int hour) {
    if (event.precision == ReleaseEvent::Precision::instant) return event.at;
    // The hour on the wall clock of the release day: after a jump that skips
    // it, the first moment after the jump; when it repeats, the first.
    const QDate releaseDate = calendar.date(ReleaseCalendar::day(event, calendar));
    return calendar.moment(releaseDate, QTime(hour, 0));
}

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
    QHash<Slot, ReleaseEvent> bySlot;
    for (const ReleaseEvent& event : events) {
        if (!remindFor.contains(event.titleID)) continue;
        if (seenIds.contains(event.id)) continue;
        seenIds.insert(event.id);
        const auto fireAt = fireTime(event, calendar, hour);
        if (!fireAt || !fireAt->isValid()) continue;
        const qint64 fireMs = fireAt->toMSecsSinceEpoch();
        if (fireMs <= dueAfterMs) continue;
        const Slot slot{event.titleID, fireMs / 60'000};
        const auto held = bySlot.constFind(slot);
        if (held != bySlot.cend() && held->number > 0 && !(event.number < held->number)) continue;
        bySlot.insert(slot, event);
    }

    QList<PlannedReminder> out;
    out.reserve(bySlot.size());
    for (auto it = bySlot.cbegin(); it != bySlot.cend(); ++it) {
        const ReleaseEvent& event = it.value();
        out.append(PlannedReminder{
            QStringLiteral("rel-") + QString::number(event.id),
            QDateTime::fromMSecsSinceEpoch(it.key().minute * 60'000, Qt::UTC),
            event.name.isEmpty() ? phrases.kindWord(event.kind) : event.name,
            phrases.reminder(event),
            event,
        });
    }
    std::sort(out.begin(), out.end(), [](const PlannedReminder& a, const PlannedReminder& b) {
        if (a.fireAt != b.fireAt) return a.fireAt < b.fireAt;
        return a.id < b.id;
    });
    if (out.size() > limit) out.resize(limit);
    return out;
}

}  // namespace quelt::ReminderPlanner
