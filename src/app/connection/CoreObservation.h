// One answer of the proxy core to a measurement request: each entrance's
// health by the entrance key the core uses, and each balancer's current pick.
#pragma once

#include "EntranceHealth.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace vesk {

struct CoreObservation {
    QMap<QString, EntranceHealth> entrances;
    QMap<QString, QString> picks;  // balancer tag -> entrance key

    bool operator==(const CoreObservation&) const = default;

    // The bytes of the request the tunnel extension answers.
    static QByteArray request();

    // Reads the extension's answer. Nothing when the answer is not a JSON
    // object with an "observatory" object whose every value is an object. In
    // an entrance, a missing or mistyped field takes its default; integers
    // are truncated toward zero and saturate. A "balancers" object with any
    // value that is not a text gives no picks.
    static std::optional<CoreObservation> fromAnswer(const QByteArray& answer);
};

}  // namespace vesk
