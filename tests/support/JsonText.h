// A JSON value as a test's case writes it: any value, a bare string, number
// or null too, which a JSON document alone cannot be. A text that does not
// read as JSON fails the test it came in.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace quelt::test {

inline QJsonValue jsonOf(const char* text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]", &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.array().at(0);
}

}  // namespace quelt::test
