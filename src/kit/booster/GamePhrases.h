// Two small Russian phrases of the booster: how long ago a game was played,
// and the word form after a count.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace quelt::GameFinder {

// How long ago a moment was, in Russian; calendar days are counted in zone.
QString ago(const QDateTime& moment, const QDateTime& now,
            const QTimeZone& zone = QTimeZone::systemTimeZone());
// The Russian form after a count: one (1, 21), few (2–4, 22) or many.
QString plural(qint64 n, const QString& one, const QString& few, const QString& many);

}  // namespace quelt::GameFinder
