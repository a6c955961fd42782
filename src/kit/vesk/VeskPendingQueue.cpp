/*
 * Keeps one unacknowledged body for each key and hands out those still fresh. keep() stores a
 * body, due() prunes and lists, aged() stamps a copy for sending, and drop() removes it once
 * acknowledged. json() and fromJson() carry the entries to and from their stored form, but not
 * freshFor, which the caller gives again.
 */
#include "vesk/VeskPendingQueue.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quelt {

void VeskPendingQueue::keep(const QString& key, VeskJSON body, double at) {
    entries.insert(key, Entry{std::move(body), at});
}

void VeskPendingQueue::drop(const QString& key, const VeskJSON& body) {
    const auto it = entries.constFind(key);
    if (it != entries.constEnd() && it->body == body) entries.erase(it);
}

QList<std::pair<QString, VeskPendingQueue::Entry>> VeskPendingQueue::due(double now) {
    QList<std::pair<QString, Entry>> result;
    // erase() returns the next entry, so the iterator advances by hand only when an entry stays.
    for (auto it = entries.begin(); it != entries.end();) {
        // Written so that an age that is not a number is never fresh.
        if (now - it->at <= freshFor) {
            result.append({it.key(), it.value()});
            ++it;
        } else {
            it = entries.erase(it);
        }
    }
    // Entries come from the map in key order, and the stable sort keeps that order among equal
    // times.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
    return result;
}

VeskJSON VeskPendingQueue::aged(const VeskJSON& body, double at, double now) {
    std::optional<VeskJSON::Object> members = body.obj();
    if (!members) return body;
    // Cut, not rounded: an age of 1.2345 seconds gives 1234. An "age" already in the body is
    // replaced.
    const double milliseconds = std::trunc((now - at) * 1000.0);
    members->insert(u"age"_s, milliseconds > 0 ? milliseconds : 0.0);  // NaN gives 0 too
    return VeskJSON(std::move(*members));
}

VeskJSON VeskPendingQueue::json() const {
    VeskJSON::Object members;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        members.insert(
            it.key(),
            VeskJSON::object({{u"body"_s, it->body},
                              {u"at"_s, std::round(it->at * 1000.0)}}));  // halves away from zero
    return VeskJSON(std::move(members));
}

VeskPendingQueue VeskPendingQueue::fromJson(const VeskJSON& json, double freshFor) {
    VeskPendingQueue queue{{}, freshFor};
    const std::optional<VeskJSON::Object> members = json.obj();
    if (!members) return queue;
    for (auto it = members->constBegin(); it != members->constEnd(); ++it) {
        const VeskJSON& member = it.value();
        const std::optional<VeskJSON::Object> fields = member.obj();
        if (!fields || fields->isEmpty()) continue;
        const VeskJSON::Optional body = member["body"];
        // Only object bodies are restored, though keep() accepts any.
        if (!body || body->kind() != VeskJSON::Kind::object) continue;
        const VeskJSON::Optional at = member["at"];
        if (!at || (at->kind() != VeskJSON::Kind::number && at->kind() != VeskJSON::Kind::string))
            continue;
        // Text is read as a number too: "1500" gives 1.5 seconds.
        const std::optional<double> milliseconds = at.num();
        if (!milliseconds) continue;
        queue.entries.insert(it.key(), Entry{*body, *milliseconds / 1000.0});
    }
    return queue;
}

}  // namespace quelt
