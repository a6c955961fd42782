/*
 * Builds the request for the core's measurements and reads the answer back into an observation.
 * Reading is strict about shape and lenient about fields: a wrong outer structure gives nothing at
 * all, while a bad number inside an entrance only falls back to its default. The balancers are
 * optional, so a missing or bad set of picks does not cost the entrances.
 */
#include "CoreObservation.h"

#include "base/JsonText.h"
#include "base/Numbers.h"

#include <QJsonObject>
#include <QJsonValue>

namespace vesk {

namespace {

// A number that truncSaturating gives no value for becomes 0 too, like a missing field: 12.9 gives
// 12, the text "12" gives 0.
int integerOr0(const QJsonValue& v) {
    if (!v.isDouble()) return 0;
    return quelt::Numbers::truncSaturating<int>(v.toDouble()).value_or(0);
}

}  // namespace

QByteArray CoreObservation::request() {
    return QByteArrayLiteral(R"({"ask":"observatory"})");
}

std::optional<CoreObservation> CoreObservation::fromAnswer(const QByteArray& answer) {
    if (answer.isEmpty()) return std::nullopt;
    const auto root = quelt::JsonText::object(answer);
    if (!root) return std::nullopt;
    const QJsonValue observatory = root->value(QLatin1String("observatory"));
    if (!observatory.isObject()) return std::nullopt;

    CoreObservation result;
    const QJsonObject entrances = observatory.toObject();
    for (auto it = entrances.begin(); it != entrances.end(); ++it) {
        // One entrance of the wrong shape voids the whole answer, those already read included.
        if (!it.value().isObject()) return std::nullopt;
        const QJsonObject e = it.value().toObject();
        EntranceHealth health;
        const QJsonValue alive = e.value(QLatin1String("alive"));
        health.alive = alive.isBool() && alive.toBool();
        health.ms = integerOr0(e.value(QLatin1String("ms")));
        health.rtt = integerOr0(e.value(QLatin1String("rtt")));
        health.tried = integerOr0(e.value(QLatin1String("tried")));
        health.failed = integerOr0(e.value(QLatin1String("failed")));
        const QJsonValue loss = e.value(QLatin1String("loss"));
        if (loss.isDouble() && !std::isnan(loss.toDouble())) health.loss = loss.toDouble();
        result.entrances.insert(it.key(), health);
    }

    const QJsonValue balancers = root->value(QLatin1String("balancers"));
    if (balancers.isObject()) {
        const QJsonObject b = balancers.toObject();
        QMap<QString, QString> picks;
        bool allTexts = true;
        for (auto it = b.begin(); it != b.end(); ++it) {
            if (!it.value().isString()) {
                allTexts = false;
                break;
            }
            picks.insert(it.key(), it.value().toString());
        }
        // With {"a":"x","b":5} the loop has collected a before b stops it, and the picks stay
        // empty rather than partial.
        if (allTexts) result.picks = std::move(picks);
    }
    return result;
}

}  // namespace vesk
