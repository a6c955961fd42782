// gtest printers for the Qt types tests compare, so failures show values
// instead of byte dumps. Include (through TestSupport.h) in every test file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>
#include <ostream>

// Writes Qt values as readable text into gtest's failure output. gtest finds these overloads by
// argument-dependent lookup, so they stand in the global namespace, where Qt's own types live.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << "QByteArray(\"" << b.toStdString() << "\")";
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    // The quotes keep item borders visible: one item "a, b" prints as ["a, b"], two items as ["a",
    // "b"].
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << '"' << l[i].toStdString() << '"';
    *os << ']';
}
inline void PrintTo(const QUrl& u, std::ostream* os) {
    *os << "QUrl(" << u.toString().toStdString() << ')';
}
// Printed in UTC, so one instant reads the same from any time zone: 12:00 at +02:00 shows as
// 10:00:00.000Z.
inline void PrintTo(const QDateTime& d, std::ostream* os) {
    *os << "QDateTime("
        << (d.isValid() ? d.toUTC().toString(Qt::ISODateWithMs).toStdString() : "invalid") << ')';
}
// A JSON document holds only an array or object, so the value is wrapped: 5 prints as [5].
inline void PrintTo(const QJsonValue& v, std::ostream* os) {
    *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QJsonObject& o, std::ostream* os) {
    *os << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QJsonArray& a, std::ostream* os) {
    *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}
// The type name tells apart variants with equal text, such as int 1 and QString "1".
inline void PrintTo(const QVariant& v, std::ostream* os) {
    *os << "QVariant(" << v.typeName() << ", " << v.toString().toStdString() << ')';
}
