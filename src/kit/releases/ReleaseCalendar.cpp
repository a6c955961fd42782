#include "releases/ReleaseCalendar.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <vector>

namespace quelt::ReleaseCalendar {

const Calendar& moscow() {
    static const Calendar calendar = [] {
        QTimeZone zone(QByteArrayLiteral("Europe/Moscow"));
        if (!zone.isValid()) zone = QTimeZone(3 * 3600);
        if (!zone.isValid()) zone = QTimeZone::utc();
        return Calendar(zone);
    }();
    return calendar;
}

QDateTime day(const ReleaseEvent& event, const Calendar& calendar) {
    if (event.precision == ReleaseEvent::Precision::date) {
        // Only the Moscow date's three numbers travel to the other calendar.
        // The first moment of that date is the start of its own day (a date
        // skipped whole starts at the jump, which also starts the next day),
        // so it needs no second rounding.
        const QDate moscowDate = moscow().date(event.at);
        if (const auto first = calendar.startOfDay(moscowDate)) return *first;
    }
    return calendar.startOfDay(event.at);
}

DayFinder::DayFinder(const Calendar& calendar) : memo_(calendar), moscow_(moscow()) {}

QDateTime DayFinder::day(const ReleaseEvent& event) {
    if (event.precision == ReleaseEvent::Precision::date) {
        if (const auto first = memo_.startOfDay(moscow_.date(event.at))) return *first;
    }
    return memo_.startOfDay(event.at);
}

namespace {

// Timed releases first, then the later moment, then the higher id.
bool comesFirst(const ReleaseEvent& a, const ReleaseEvent& b) {
    if (a.precision != b.precision) return a.precision == ReleaseEvent::Precision::instant;
    if (a.at != b.at) return a.at > b.at;
    return a.id > b.id;
}

}  // namespace

QList<ReleaseDay> days(const QList<ReleaseEvent>& events, const Calendar& calendar) {
    QSet<qint64> seenIds;
    seenIds.reserve(events.size());
    // Keyed by the day's start, latest first. The buckets point into
    // `events`: an event is copied once, into the day that keeps it, and the
    // sort moves pointers instead of whole events.
    std::map<qint64, std::vector<const ReleaseEvent*>, std::greater<>> buckets;
    DayFinder finder(calendar);
    for (const ReleaseEvent& event : events) {
        if (seenIds.contains(event.id)) continue;
        seenIds.insert(event.id);
        buckets[finder.day(event).toMSecsSinceEpoch()].push_back(&event);
    }

    QList<ReleaseDay> out;
    out.reserve(qsizetype(buckets.size()));
    QSet<qint64> seenTitles;
    for (auto& [start, bucket] : buckets) {
        std::stable_sort(
            bucket.begin(), bucket.end(),
            [](const ReleaseEvent* a, const ReleaseEvent* b) { return comesFirst(*a, *b); });
        seenTitles.clear();
        ReleaseDay releaseDay{QDateTime::fromMSecsSinceEpoch(start, Qt::UTC), {}};
        releaseDay.items.reserve(qsizetype(bucket.size()));
        for (const ReleaseEvent* event : bucket) {
            if (seenTitles.contains(event->titleID)) continue;
            seenTitles.insert(event->titleID);
            releaseDay.items.append(*event);
        }
        out.append(std::move(releaseDay));
    }
    return out;
}

}  // namespace quelt::ReleaseCalendar
