/*
 * Creates the light and dark shadow objects on first request, each from the matching token set,
 * and returns the same pointer from then on.
 */
#include "tokens/SkyShadowSetObject.h"

#include <QQmlEngine>

namespace quelt::design {

SkyShadowSetObject::SkyShadowSetObject(const SkyShadowSet& set, QString theme)
    : set_(set),
      theme_(std::move(theme)),
      sm_(new SkyShadowObject(set.sm, this)),
      lg_(new SkyShadowObject(set.lg, this)),
      sun_(new SkyShadowObject(set.sun, this)),
      onSky_(new SkyShadowObject(set.onSky, this)) {
    // The static pointers outlive any QML use, so the JavaScript garbage collector must not claim
    // this object or its children; a collected one would leave a dangling pointer behind.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    for (QObject* child : children())
        QQmlEngine::setObjectOwnership(child, QQmlEngine::CppOwnership);
}

SkyShadowSetObject* SkyShadowSetObject::light() {
    static SkyShadowSetObject* object =
        new SkyShadowSetObject(SkyShadowSet::light(), QStringLiteral("light"));
    return object;
}

SkyShadowSetObject* SkyShadowSetObject::dark() {
    static SkyShadowSetObject* object =
        new SkyShadowSetObject(SkyShadowSet::dark(), QStringLiteral("dark"));
    return object;
}

}  // namespace quelt::design
