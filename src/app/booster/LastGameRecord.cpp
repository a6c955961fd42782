#include "LastGameRecord.h"

#include "desktop/SettingsKeys.h"

#include <QSettings>

#include <algorithm>
#include <array>

namespace vesk {

namespace {

constexpr double rememberAgain = 300;  // seconds

// A stored time is any number the store hands back; a text is none.
bool isNumber(const QVariant& v) {
    static constexpr std::array numbers{QMetaType::Double,   QMetaType::Float,
                                        QMetaType::Int,      QMetaType::UInt,
                                        QMetaType::LongLong, QMetaType::ULongLong};
    return std::find(numbers.cbegin(), numbers.cend(), v.typeId()) != numbers.cend();
}

}  // namespace

LastGameRecord::LastGameRecord(QSettings* defaults) : defaults_(defaults) {
    if (!defaults_) return;
    if (const QVariant last = defaults_->value(QString(SettingsKeys::boosterLast));
        last.typeId() == QMetaType::QString && !last.toString().isEmpty())
        id_ = last.toString();
    if (const QVariant at = defaults_->value(QString(SettingsKeys::boosterLastAt));
        isNumber(at) && at.toDouble() > 0) {
        const double secs = at.toDouble();
        const QDateTime t =
            QDateTime::fromMSecsSinceEpoch(qint64(std::min(secs, 1e13) * 1000), Qt::UTC);
        if (t.isValid()) at_ = t;
    }
}

bool LastGameRecord::dueFor(const QString& playing, const QDateTime& now) const {
    return id_ != playing || !at_ || double(at_->msecsTo(now)) / 1000.0 > rememberAgain;
}

void LastGameRecord::remember(const QString& id, const QDateTime& at) {
    id_ = id;
    at_ = at;
    if (defaults_) {
        defaults_->setValue(QString(SettingsKeys::boosterLast), id);
        defaults_->setValue(QString(SettingsKeys::boosterLastAt),
                            double(at.toMSecsSinceEpoch()) / 1000.0);
    }
}

void LastGameRecord::forget(const QString& id) {
    if (id_ != id) return;
    id_.reset();
    at_.reset();
    if (defaults_) {
        defaults_->remove(QString(SettingsKeys::boosterLast));
        defaults_->remove(QString(SettingsKeys::boosterLastAt));
    }
}

bool LastGameRecord::show(std::optional<quelt::BoosterLastGame> card) {
    if (card == card_) return false;
    card_ = std::move(card);
    return true;
}

}  // namespace vesk
