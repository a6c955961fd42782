/*
 * Lets QSettings keep its values in a JSON file. Loading parses one top-level object and converts
 * each member to a QVariant; saving converts the whole map back and writes it as indented text.
 * Types that JSON lacks, byte arrays and dates, travel as objects with a single marker key, so the
 * two converters must agree on those keys. Both call themselves for nested lists and maps.
 */
#include "base/JsonSettings.h"

#include "base/Numbers.h"

#include <QDateTime>
#include <QFileDevice>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <memory>

namespace quelt::JsonSettings {

namespace {

constexpr auto bytesKey = QLatin1StringView("$bytes");
constexpr auto dateKey = QLatin1StringView("$date");

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray data = device.readAll();
    // An empty or blank file counts as settings with no values, not as a parse failure.
    if (data.trimmed().isEmpty()) return true;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Returning false tells QSettings that the file could not be read in this format; the map has
    // not been touched by then.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    // Settings hold install ids and the user's lists: the file is the user's
    // alone, whatever the umask (QSettings writes through a file device).
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        if (!file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
    // The object is flat: QSettings passes full keys, so "window/width" is one member and not an
    // object inside another.
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) object.insert(it.key(), toJson(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

}  // namespace

// Chooses by the exact stored type. An invalid QVariant becomes null, which fromJson() turns back
// into an invalid one.
QJsonValue toJson(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::UnknownType:
            return QJsonValue::Null;
        case QMetaType::Bool:
            return value.toBool();
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return QJsonValue(value.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QByteArray:
            // The bytes 1 and 2 become {"$bytes": "AQI="}; base64 is pure ASCII, so Latin-1 loses
            // nothing.
            return QJsonObject{{bytesKey, QString::fromLatin1(value.toByteArray().toBase64())}};
        case QMetaType::QDateTime:
            // Only the instant is stored, in milliseconds; the time zone is not, and reading gives
            // the same instant in UTC.
            return QJsonObject{{dateKey, double(value.toDateTime().toMSecsSinceEpoch())}};
        case QMetaType::QStringList: {
            QJsonArray a;
            // Written like any other list, so after a reload it is a QVariantList and no longer a
            // QStringList; texts() accepts both.
            for (const QString& s : value.toStringList()) a.append(s);
            return a;
        }
        case QMetaType::QVariantList: {
            QJsonArray a;
            // Each element goes through toJson() so that bytes and dates inside a list keep their
            // markers.
            for (const QVariant& v : value.toList()) a.append(toJson(v));
            return a;
        }
        case QMetaType::QVariantMap: {
            QJsonObject o;
            const QVariantMap m = value.toMap();
            for (auto it = m.begin(); it != m.end(); ++it) o.insert(it.key(), toJson(it.value()));
            return o;
        }
        case QMetaType::QJsonValue:
            return value.toJsonValue();
        case QMetaType::QJsonObject:
            return value.toJsonObject();
        case QMetaType::QJsonArray:
            return value.toJsonArray();
        default:
            return QJsonValue::fromVariant(value);
    }
}

// The reverse of toJson(), though not always to the same C++ type: an int 5 and a double 5.0 both
// come back as qlonglong 5, while 5.5 stays a double.
QVariant fromJson(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double: {
            const double d = value.toDouble();
            // Whole numbers within 2^53 come back as integers, as they went in.
            if (std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0) return qlonglong(d);
            return d;
        }
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Array: {
            QVariantList list;
            for (const QJsonValue& v : value.toArray()) list.append(fromJson(v));
            return list;
        }
        case QJsonValue::Object: {
            const QJsonObject o = value.toObject();
            // A marker counts only when it is the sole member and its value has the expected type;
            // with a second member the object is read as an ordinary map.
            if (o.size() == 1 && o.value(bytesKey).isString())
                return QByteArray::fromBase64(o.value(bytesKey).toString().toLatin1());
            if (o.size() == 1 && o.value(dateKey).isDouble()) {
                if (const auto ms = Numbers::truncInRange<qint64>(o.value(dateKey).toDouble()))
                    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
                // A date outside the range of qint64 gives an invalid QVariant, not a map that
                // holds the marker.
                return {};
            }
            QVariantMap m;
            for (auto it = o.begin(); it != o.end(); ++it) m.insert(it.key(), fromJson(it.value()));
            return m;
        }
        default:
            return {};
    }
}

// All or nothing: a single element that is not a string makes the result empty, so ["a", 1] does
// not pass as ["a"]. A lone string gives an empty list too.
QStringList texts(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList) return {};
    QStringList list;
    for (const QVariant& element : value.toList()) {
        if (element.typeId() != QMetaType::QString) return {};
        list.append(element.toString());
    }
    return list;
}

// QSettings has a limited number of places for custom formats, so the registration happens once,
// on the first call, and later calls reuse its result.
QSettings::Format format() {
    static const QSettings::Format f =
        QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return f;
}

// Goes through format(), so the format is registered before the first QSettings needs it. The
// caller owns the object.
std::unique_ptr<QSettings> open(const QString& path) {
    return std::make_unique<QSettings>(path, format());
}

}  // namespace quelt::JsonSettings
