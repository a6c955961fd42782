// One shadow token as QML sees it, with the blur it is drawn with.
#pragma once

#include "tokens/SkyShadow.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// Wraps one shadow token for QML by keeping its own copy, so the object doesn't depend on the
// lifetime of the struct it was built from. Nothing changes that copy after construction, which is
// what allows the properties to be CONSTANT.
class SkyShadowObject : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double y READ y CONSTANT)
    Q_PROPERTY(double cssBlur READ cssBlur CONSTANT)
    Q_PROPERTY(double radius READ radius CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)

public:
    SkyShadowObject(const SkyShadow& shadow, QObject* parent) : QObject(parent), shadow_(shadow) {}

    double y() const { return shadow_.y; }
    double cssBlur() const { return shadow_.cssBlur; }
    // Half the blur, worked out by the token: a cssBlur of 24 gives 12.
    double radius() const { return shadow_.radius(); }
    QColor color() const { return shadow_.color.toQColor(); }
    const SkyShadow& shadow() const { return shadow_; }

private:
    SkyShadow shadow_;
};

}  // namespace quelt::design
