// User-facing texts are keyed by their Russian text. A translator may map a
// key to another text through QCoreApplication::translate; when none is
// installed the key itself is shown. Keys carry the placeholders the texts
// were written with: "%@" (a text), "%lld"/"%ld"/"%d" (a whole number),
// positional "%1$@"/"%2$lld", and "%%" for a percent sign.
#pragma once

#include <QString>
#include <QStringList>

#include <concepts>

namespace quelt {

// The localised text for a key, without filling placeholders.
QString localized(const char* key, const char* context = "quelt");

// Fills the placeholders of a pattern with the arguments, in order; a
// positional placeholder takes the argument it names. A placeholder without
// an argument is left as written.
QString fillPlaceholders(const QString& pattern, const QStringList& args);

namespace detail {
inline QString placeholderArg(const QString& s) {
    return s;
}
inline QString placeholderArg(const char* s) {
    return QString::fromUtf8(s);
}
template <std::integral T>
QString placeholderArg(T n) {
    return QString::number(n);
}
}  // namespace detail

// localized(key) with its placeholders filled: tr("%lld дн.", days).
template <typename... Args>
QString tr(const char* key, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return fillPlaceholders(localized(key), {});
    } else {
        return fillPlaceholders(localized(key), QStringList{detail::placeholderArg(args)...});
    }
}

}  // namespace quelt
