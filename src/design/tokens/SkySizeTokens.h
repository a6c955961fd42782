// The size tokens for QML, as the singleton `SkySizes`.
#pragma once

#include "tokens/SkySizes.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSizeF>
#include <QVariantMap>

namespace quelt::design {

// Offers the size constants to QML in three forms: plain numbers as members, poster sizes as
// QSizeF, and the sun switch's measures as a map. All are CONSTANT, so bindings read them without
// expecting a change signal.
class SkySizeTokens : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SkySizes)
    QML_SINGLETON
    Q_PROPERTY(QVariantMap sunSwitch READ sunSwitch CONSTANT)
    Q_PROPERTY(double buttonPrimary MEMBER buttonPrimary CONSTANT)
    Q_PROPERTY(double buttonGhost MEMBER buttonGhost CONSTANT)
    Q_PROPERTY(double chip MEMBER chip CONSTANT)
    Q_PROPERTY(double followButton MEMBER followButton CONSTANT)
    Q_PROPERTY(double hit MEMBER hit CONSTANT)
    Q_PROPERTY(QSizeF posterRow READ posterRow CONSTANT)
    Q_PROPERTY(QSizeF posterHero READ posterHero CONSTANT)
    Q_PROPERTY(QSizeF posterDetail READ posterDetail CONSTANT)
    Q_PROPERTY(double skyHeader MEMBER skyHeader CONSTANT)
    Q_PROPERTY(double skyHeaderCalendar MEMBER skyHeaderCalendar CONSTANT)
    Q_PROPERTY(double contentMaxWidth MEMBER contentMaxWidth CONSTANT)

public:
    // Inside this class the qualified name still means the namespace of constants; the QML element
    // merely shares its name.
    double buttonPrimary = SkySizes::buttonPrimary;
    double buttonGhost = SkySizes::buttonGhost;
    double chip = SkySizes::chip;
    double followButton = SkySizes::followButton;
    double hit = SkySizes::hit;
    double skyHeader = SkySizes::skyHeader;
    double skyHeaderCalendar = SkySizes::skyHeaderCalendar;
    double contentMaxWidth = SkySizes::contentMaxWidth;
    // {w, h, knob, halo, ring, ringStroke}
    QVariantMap sunSwitch() const {
        const SkySunSwitchSize& s = SkySizes::sunSwitch;
        // The keys are what QML code reads, as in sunSwitch.knob; a misspelt key gives undefined
        // there rather than an error. The map is built anew on each call, so changing a returned
        // copy leaves the tokens as they are.
        return {{QStringLiteral("w"), s.w},       {QStringLiteral("h"), s.h},
                {QStringLiteral("knob"), s.knob}, {QStringLiteral("halo"), s.halo},
                {QStringLiteral("ring"), s.ring}, {QStringLiteral("ringStroke"), s.ringStroke}};
    }
    // SkySize is a plain struct that QML can't read, so it is converted to QSizeF, whose width and
    // height QML knows: here 52 and 78.
    QSizeF posterRow() const { return {SkySizes::posterRow.w, SkySizes::posterRow.h}; }
    QSizeF posterHero() const { return {SkySizes::posterHero.w, SkySizes::posterHero.h}; }
    QSizeF posterDetail() const { return {SkySizes::posterDetail.w, SkySizes::posterDetail.h}; }
};

}  // namespace quelt::design
