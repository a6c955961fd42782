// A QSettings format backed by one JSON object, so stored values keep their
// types: a stored false reads back as a boolean false and a number as a
// number (the INI format would return the texts "false" and "3").
//
// Values map as: bool, integers and doubles to JSON numbers and booleans;
// QString to a string; lists and maps to arrays and objects; QByteArray to
// {"$bytes": Base64}; QDateTime to {"$date": milliseconds since 1970}.
#pragma once

#include <QSettings>
#include <QStringList>

namespace quelt::JsonSettings {

// The registered format (registered once, on first use).
QSettings::Format format();

// A settings object over the JSON file at `path`.
std::unique_ptr<QSettings> open(const QString& path);

// The conversions the format uses, exposed for tests and other stores.
QJsonValue toJson(const QVariant& value);
QVariant fromJson(const QJsonValue& value);

// A stored list of texts, read strictly: the empty list when the value is no
// list or any element is not a text.
QStringList texts(const QVariant& value);

}  // namespace quelt::JsonSettings
