#include "cards/SkyToggle.h"

#include "tokens/SkyInk.h"

#include <QCoreApplication>

namespace quelt::design::SkyToggle {

namespace {

QString localized(const char* key) {
    return QCoreApplication::translate("QueltDesign", key);
}

}  // namespace

Look look(Kind kind, bool isOn) {
    const SkyColor color = isOn ? SkyInk::gold : SkyInk::tertiary;
    if (kind == Kind::bookmark)
        return {isOn ? QStringLiteral("bookmark.fill") : QStringLiteral("bookmark"), 17, 600,
                color};
    // Off is the struck-through bell, not an outline bell.
    return {isOn ? QStringLiteral("bell.fill") : QStringLiteral("bell.slash"), 16, 600, color};
}

bool bounceTrigger(Kind kind, bool isOn, bool reduceMotion) {
    return kind == Kind::bookmark && isOn && !reduceMotion;
}

bool replaces(bool reduceMotion) {
    return !reduceMotion;
}

QString label(Kind kind, const std::optional<QString>& subject) {
    const bool bookmark = kind == Kind::bookmark;
    if (!subject) return localized(bookmark ? "Следить" : "Напоминать");
    // One format with the subject as its argument; the subject itself is not
    // looked up.
    QString format = localized(bookmark ? "Следить: %@" : "Напоминать: %@");
    return format.replace(QLatin1String("%@"), *subject);
}

QString value(Kind kind, bool isOn) {
    if (kind == Kind::bookmark) return localized(isOn ? "слежу" : "не слежу");
    return localized(isOn ? "напоминаю" : "не напоминаю");
}

}  // namespace quelt::design::SkyToggle
