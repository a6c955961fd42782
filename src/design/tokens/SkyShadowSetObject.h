// One shadow set as QML sees it; the light and dark sets are shared objects.
#pragma once

#include "tokens/SkyShadowObject.h"
#include "tokens/SkyShadowSet.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

// Bundles a theme's four shadows into one object that QML can pass around. The constructor is
// private, so callers get one of the two shared instances through the static functions and must
// not delete it. Every property is fixed at construction; a change of theme means switching to the
// other object.
class SkyShadowSetObject : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(quelt::design::SkyShadowObject* sm READ sm CONSTANT)
    Q_PROPERTY(quelt::design::SkyShadowObject* lg READ lg CONSTANT)
    Q_PROPERTY(quelt::design::SkyShadowObject* sun READ sun CONSTANT)
    Q_PROPERTY(quelt::design::SkyShadowObject* onSky READ onSky CONSTANT)
    Q_PROPERTY(QString theme READ theme CONSTANT)

public:
    static SkyShadowSetObject* light();
    static SkyShadowSetObject* dark();
    static SkyShadowSetObject* of(SkyTheme theme) {
        return theme == SkyTheme::dark ? dark() : light();
    }

    SkyShadowObject* sm() const { return sm_; }
    SkyShadowObject* lg() const { return lg_; }
    SkyShadowObject* sun() const { return sun_; }
    SkyShadowObject* onSky() const { return onSky_; }
    QString theme() const { return theme_; }
    // The plain tokens, for C++ code that needs values rather than objects.
    const SkyShadowSet& set() const { return set_; }

private:
    SkyShadowSetObject(const SkyShadowSet& set, QString theme);

    SkyShadowSet set_;
    QString theme_;
    // The four shadow objects are QObject children of this one and are deleted with it.
    SkyShadowObject* sm_;
    SkyShadowObject* lg_;
    SkyShadowObject* sun_;
    SkyShadowObject* onSky_;
};

}  // namespace quelt::design
