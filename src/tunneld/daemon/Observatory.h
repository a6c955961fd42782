// The answer to the provider message {"ask":"observatory"}, made from the
// core's metrics (its "/debug/vars" document) and the configuration it runs:
//   {"observatory": {tag: {"alive", "ms", "rtt", "tried", "failed"}},
//    "balancers": {balancer tag: the entrance it uses now}}
// The core's observatory gives each entrance's liveness and last delay (both
// "ms" and "rtt"); it counts no probes, so "tried" and "failed" are 0 and no
// "loss" is given. The core publishes no balancer picks in its metrics; the
// pick is the one its latency strategy makes: the live entrance with the
// lowest delay among those the balancer selects, or the empty text when none
// is alive (the application then reads the balancer's fallback).
//
// Pure: any thread.
#pragma once

#include "core/CoreDocument.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace vesk::tunnel::Observatory {

// The provider message this answers.
bool isObservatoryAsk(const QByteArray& message);

// `config` is the document the core runs, read once when it started.
QJsonObject answer(const QByteArray& metrics, const quelt::CoreDocument& config);
// The same on the configuration's text; an unreadable one has no balancers.
QJsonObject answer(const QByteArray& metrics, const QString& config);

}  // namespace vesk::tunnel::Observatory
