// JSON documents read and written whole, the way the proxy core's
// configuration and the share-key configuration are: a strict reader of
// standard JSON whose top level must be an object, and the compact writer
// form that the core's configurations are stored in.
//
// These documents carry credentials (keys, passwords, share links): nothing
// here logs them.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quelt::JsonText {

// Standard JSON only (no fractions like ".5" or "1.", no raw control
// characters inside strings, no trailing text), UTF-8; a top-level array or
// scalar is not an object and gives nothing.
std::optional<QJsonObject> object(const QByteArray& utf8);
std::optional<QJsonObject> object(const QString& text);

// Compact (no blanks between tokens), every "/" inside a string written as
// "\/", characters outside ASCII as UTF-8, integers as integers (also beyond
// 2^53). Members come out in ascending order of their names, the order
// QJsonObject keeps. Nothing when the writer gives nothing.
std::optional<QString> compact(const QJsonObject& root);

}  // namespace quelt::JsonText
