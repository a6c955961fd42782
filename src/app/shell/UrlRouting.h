// What a URL opened with the application stands for: a setup link (the
// quelt scheme), a cinema page (the vesk scheme and the cinema site's own
// addresses), or nothing. Also the filter of what a second launch may hand
// to the running one.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vesk::UrlRouting {

struct Route {
    enum class Kind { none, setup, page };
    Kind kind = Kind::none;
    QString link;  // setup: the whole text as it came
    QUrl page;     // page: the cinema page
    bool operator==(const Route&) const = default;
};

// A text whose scheme (compared without case) is "quelt" carries a setup
// link; any other goes through the cinema site's routing.
Route route(const QString& text);

// The longest URL and the most URLs one launch may hand on.
inline constexpr qsizetype maxLength = 8192;
inline constexpr qsizetype maxCount = 16;

// A URL the running instance takes from outside: quelt, vesk, magnet or https,
// not longer than maxLength, without control characters.
bool acceptable(const QString& text);
// The acceptable ones of a list, in order, at most maxCount.
QStringList acceptable(const QStringList& texts);

// The URLs of a command line (its arguments after the program that are not
// switches).
QStringList urlsOf(const QStringList& arguments);

}  // namespace vesk::UrlRouting
