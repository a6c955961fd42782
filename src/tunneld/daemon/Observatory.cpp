/*
 * Answers observatory requests by joining two sources: the health the core reports in its metrics,
 * and the outbounds and balancers in its configuration. Both answer() forms lead to answerOver(),
 * which first turns the metrics into a health table and then works out a pick for each balancer
 * from it. The picks are computed here, not read from the core. Input that does not parse yields
 * empty parts in the answer, not an error.
 */
#include "Observatory.h"

#include "base/Numbers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace vesk::tunnel::Observatory {

using namespace Qt::StringLiterals;

namespace {

struct Health {
    bool alive = false;
    qint64 delay = 0;
};

// A value that is missing or not a number counts as 0, so an alive entry without a delay looks
// like the fastest.
qint64 integerOf(const QJsonValue& value) {
    return quelt::Numbers::truncSaturating<qint64>(value.toDouble()).value_or(0);
}

// A balancer selects every outbound whose tag starts with one of its
// selector's texts.
bool selects(const QJsonArray& selector, const QString& tag) {
    // An empty selector selects nothing, while an empty text in it selects every tag.
    for (const QJsonValue& prefix : selector)
        if (prefix.isString() && tag.startsWith(prefix.toString())) return true;
    return false;
}

}  // namespace

// The message must be an object with this one key; any further key makes it something else.
bool isObservatoryAsk(const QByteArray& message) {
    const QJsonDocument document = QJsonDocument::fromJson(message);
    return document.isObject() && document.object().size() == 1 &&
           document.object().value(u"ask") == u"observatory"_s;
}

namespace {

QJsonObject answerOver(const QByteArray& metrics, const QJsonObject& root) {
    const QJsonObject observed =
        QJsonDocument::fromJson(metrics).object().value(u"observatory").toObject();
    QMap<QString, Health> health;
    QJsonObject entrances;
    for (auto it = observed.begin(); it != observed.end(); ++it) {
        if (!it.value().isObject()) continue;
        const QJsonObject entry = it.value().toObject();
        const Health one{entry.value(u"alive").toBool(), integerOf(entry.value(u"delay"))};
        health.insert(it.key(), one);
        // Only one delay is read from the metrics, so `ms` and `rtt` carry the same number, and
        // the two counts are fixed at 0.
        entrances.insert(it.key(), QJsonObject{{u"alive"_s, one.alive},
                                               {u"failed"_s, 0},
                                               {u"ms"_s, one.delay},
                                               {u"rtt"_s, one.delay},
                                               {u"tried"_s, 0}});
    }

    QStringList tags;
    for (const QJsonValue& outbound : root.value(u"outbounds").toArray())
        if (const QJsonValue tag = outbound.toObject().value(u"tag"); tag.isString())
            tags.append(tag.toString());

    QJsonObject picks;
    const QJsonArray balancers = root.value(u"routing").toObject().value(u"balancers").toArray();
    for (const QJsonValue& value : balancers) {
        const QJsonObject balancer = value.toObject();
        const QJsonValue tag = balancer.value(u"tag");
        // When two balancers share a tag, the first one's pick stands.
        if (!tag.isString() || picks.contains(tag.toString())) continue;
        const QJsonArray selector = balancer.value(u"selector").toArray();
        QString best;
        qint64 bestDelay = std::numeric_limits<qint64>::max();
        for (const QString& candidate : tags) {
            if (!selects(selector, candidate)) continue;
            const auto found = health.constFind(candidate);
            // An outbound the metrics do not mention is passed over just like a dead one.
            if (found == health.cend() || !found->alive) continue;
            // Strictly less, so the earlier outbound in the configuration wins a tie: delays of
            // 80, 50 and 50 pick the second.
            if (found->delay < bestDelay) {
                best = candidate;
                bestDelay = found->delay;
            }
        }
        // With no living candidate the pick is an empty text, and the balancer still appears in
        // the answer.
        picks.insert(tag.toString(), best);
    }
    return QJsonObject{{u"balancers"_s, picks}, {u"observatory"_s, entrances}};
}

}  // namespace

QJsonObject answer(const QByteArray& metrics, const quelt::CoreDocument& config) {
    return answerOver(metrics, config.root());
}

QJsonObject answer(const QByteArray& metrics, const QString& config) {
    const std::optional<quelt::CoreDocument> document = quelt::CoreDocument::parse(config);
    // A configuration that does not parse leaves the picks empty, but the observed health is still
    // reported.
    return answerOver(metrics, document ? document->root() : QJsonObject{});
}

}  // namespace vesk::tunnel::Observatory
