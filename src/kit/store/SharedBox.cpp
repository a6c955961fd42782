/*
 * Maps typed settings onto the app group's store of untyped values. Reads and writes pass through
 * stored() and store(), and the getters check the type a QVariant holds before converting it, so a
 * value of another type gives the default and not a converted guess. Nothing is cached here.
 */
#include "store/SharedBox.h"

#include "base/SettingsKeys.h"
#include "base/TextKit.h"
#include "store/AppGroup.h"

#include <QList>
#include <QVariant>

#include <algorithm>

namespace quelt::SharedBox {

namespace {

constexpr auto installIDKey = SettingsKeys::sharedInstallID;
constexpr auto followedKey = SettingsKeys::sharedFollowed;
constexpr auto runningSetupKey = SettingsKeys::sharedRunningSetup;
constexpr auto keepOnKey = SettingsKeys::sharedKeepOn;

QVariant stored(QLatin1StringView key) {
    return AppGroup::value(QString(key));
}

void store(QLatin1StringView key, const std::optional<QVariant>& value) {
    AppGroup::setValue(QString(key), value);
}

std::optional<QString> storedText(QLatin1StringView key) {
    const QVariant value = stored(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

std::optional<qint64> integer(const QVariant& value) {
    // The check is on the held type, since QVariant itself would turn the text "12" or a boolean
    // into a number.
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            return value.toLongLong();
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<QString> installID() {
    std::optional<QString> id = storedText(installIDKey);
    // The length is counted in graphemes, not UTF-16 units: 15 simple emoji fill 30 units and
    // still read as nothing.
    if (!id || TextKit::graphemeCount(*id) < 16) return std::nullopt;
    return id;
}

void setInstallID(const std::optional<QString>& id) {
    store(installIDKey, id ? std::optional<QVariant>(*id) : std::nullopt);
}

QSet<qint64> followed() {
    const QVariant value = stored(followedKey);
    if (value.typeId() != QMetaType::QVariantList) return {};
    QSet<qint64> ids;
    for (const QVariant& element : value.toList()) {
        const std::optional<qint64> id = integer(element);
        // One bad element also discards the ids gathered before it: [3, "x", 5] gives the empty
        // set, not {3}.
        if (!id) return {};
        ids.insert(*id);
    }
    return ids;
}

void setFollowed(const QSet<qint64>& ids) {
    // A QSet has no dependable order; sorting makes equal sets store equal lists, so {9, 2, 5}
    // becomes [2, 5, 9].
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QVariantList list;
    list.reserve(sorted.size());
    // Long long is one of the two types integer() accepts when the list is read back.
    for (const qint64 id : sorted) list.append(QVariant::fromValue(qlonglong(id)));
    store(followedKey, QVariant(list));
}

std::optional<QString> runningSetup() {
    return storedText(runningSetupKey);
}

void setRunningSetup(const std::optional<QString>& text) {
    store(runningSetupKey, text ? std::optional<QVariant>(*text) : std::nullopt);
}

bool keepOn() {
    const QVariant value = stored(keepOnKey);
    // Without the type check a stored number 0 or the text "false" would convert to false and turn
    // the switch off.
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

void setKeepOn(bool on) {
    store(keepOnKey, QVariant(on));
}

}  // namespace quelt::SharedBox
