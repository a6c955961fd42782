// What the components ask of C++ that is a plain function of its arguments,
// as the singleton `SkyLooks`: the looks that never change, the looks of a
// moment or a size, outlines as SVG path data, the orb's rules and the
// design's own texts. Looks that follow a component's state and environment
// come from its look source (SkyOrbLookSource, SkyGlassLookSource, ...).
#pragma once

#include "controls/GlassNoticeLook.h"
#include "controls/SwitchRowLook.h"
#include "orb/OrbPressLook.h"
#include "orb/ScanLightLook.h"
#include "orb/SkyOrbFace.h"
#include "orb/SkyPhase.h"
#include "orb/SunRippleLook.h"
#include "shapes/SkyMaterialLook.h"
#include "shapes/VeskWordmarkLook.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>

namespace quelt::design {

class SkyLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelt::design::GlassNoticeLook notice READ notice CONSTANT)
    Q_PROPERTY(quelt::design::SwitchRowLook switchRow READ switchRow CONSTANT)
    Q_PROPERTY(quelt::design::OrbPressLook orbPress READ orbPress CONSTANT)
    Q_PROPERTY(quelt::design::SkyMaterialLook material READ material CONSTANT)

public:
    static GlassNoticeLook notice();
    static SwitchRowLook switchRow();
    static OrbPressLook orbPress();
    static SkyMaterialLook material();

    Q_INVOKABLE double rowPressOpacity(bool isPressed) const;
    // Which characters of `to` roll in when the text changes from `from`.
    Q_INVOKABLE QList<bool> rollingCharacters(const QString& from, const QString& to) const;
    Q_INVOKABLE bool orbHits(double x, double y, double side) const;
    Q_INVOKABLE int nextRipple(quelt::design::SkyPhase::Phase from,
                               quelt::design::SkyPhase::Phase to, int ripple) const;
    Q_INVOKABLE bool showsRipple(int ripple, bool reduceMotion) const;
    Q_INVOKABLE QString orbLabel(quelt::design::SkyOrbFace::Face face) const;
    Q_INVOKABLE QString orbValue(quelt::design::SkyOrbFace::Face face,
                                 quelt::design::SkyPhase::Phase phase) const;
    // The scan light at a moment (milliseconds since 1970, as Date.now()).
    Q_INVOKABLE quelt::design::ScanLightLook scanLight(double epochMilliseconds, bool dimmed) const;
    Q_INVOKABLE quelt::design::ScanLightLook scanStill(bool dimmed) const;
    Q_INVOKABLE quelt::design::SunRippleLook ripple(bool run) const;
    Q_INVOKABLE quelt::design::VeskWordmarkLook wordmark(double width, bool lit) const;
    // SVG path data for outlines.
    Q_INVOKABLE QString viewfinder(double side) const;
    Q_INVOKABLE QString busyArc(double box, double width, double sweep) const;
    Q_INVOKABLE QString letters(double width, double height) const;
    Q_INVOKABLE QString letter(int part, double width, double height) const;
    Q_INVOKABLE QString roundedRect(double width, double height, double radius) const;
    Q_INVOKABLE QString insideBorder(double width, double height, double radius,
                                     double lineWidth) const;
    Q_INVOKABLE QString symbol(const QString& name, double size) const;
    Q_INVOKABLE double symbolStroke(double size, int weight) const;
    Q_INVOKABLE bool symbolFilled(const QString& name) const;
    // Spoken parts read as one: the non-empty ones joined by ", ".
    Q_INVOKABLE QString joinSpoken(const QStringList& parts) const { return spoken(parts); }
    static QString spoken(const QStringList& parts);
    // Plain texts of the design keyed by their Russian text.
    Q_INVOKABLE QString text(const QString& key) const;
};

}  // namespace quelt::design
