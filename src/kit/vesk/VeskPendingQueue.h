// Write bodies the service has not acknowledged yet, one per key, each with
// the time it was kept. The queue does no input, output or timing of its own:
// every operation takes the current time from its caller. Times are seconds
// since 1970 (a double); the stored form counts milliseconds.
#pragma once

#include "vesk/VeskJSON.h"

#include <QList>
#include <QMap>
#include <QString>

#include <utility>

namespace quelt {

struct VeskPendingQueue {
    struct Entry {
        VeskJSON body;
        double at = 0;
        bool operator==(const Entry&) const = default;
    };

    QMap<QString, Entry> entries;
    double freshFor = 0;  // seconds an entry stays due after its time

    bool operator==(const VeskPendingQueue&) const = default;

    // Replaces any entry under the key; any body is accepted.
    void keep(const QString& key, VeskJSON body, double at);
    // Removes the entry only when it holds this very body, so acknowledging
    // an older body keeps a newer one kept since.
    void drop(const QString& key, const VeskJSON& body);
    // Prunes entries older than freshFor from the queue and gives the rest,
    // oldest first. Entries dated in the future stay.
    QList<std::pair<QString, Entry>> due(double now);
    // An object body with "age" set to its age in whole milliseconds (0 for a
    // time after now); any other body unchanged.
    static VeskJSON aged(const VeskJSON& body, double at, double now);

    // {key: {"body": body, "at": milliseconds since 1970, rounded}}.
    VeskJSON json() const;
    // Never fails: unreadable members are skipped, a value that is not an
    // object gives an empty queue.
    static VeskPendingQueue fromJson(const VeskJSON& json, double freshFor);
};

}  // namespace quelt
