// The shipped palettes and shadow sets for QML, as the singleton `SkyPalettes`.
#pragma once

#include "tokens/SkyGradientLook.h"
#include "tokens/SkyPaletteObject.h"
#include "tokens/SkyShadowSetObject.h"
#include "tokens/SkyState.h"
#include "tokens/SkyStateKind.h"

#include <QVariantList>
#include <QVariantMap>

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace quelt::design {

// Keeps no state of its own: the palette and shadow properties pass on objects obtained from their
// classes, and two functions turn a sky state into a gradient. gradientOf takes the state as an
// enum and returns a fixed value type, while skyGradient takes its raw text and returns a list of
// any length.
class SkyPalettes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelt::design::SkyPaletteObject* light READ light CONSTANT)
    Q_PROPERTY(quelt::design::SkyPaletteObject* dark READ dark CONSTANT)
    Q_PROPERTY(quelt::design::SkyPaletteObject* note READ note CONSTANT)
    Q_PROPERTY(quelt::design::SkyShadowSetObject* lightShadows READ lightShadows CONSTANT)
    Q_PROPERTY(quelt::design::SkyShadowSetObject* darkShadows READ darkShadows CONSTANT)
    Q_PROPERTY(QStringList names READ names CONSTANT)

public:
    // The palette getters pass on shared objects, so reading a property twice gives the same
    // object.
    SkyPaletteObject* light() const { return SkyPaletteObject::forLight(); }
    SkyPaletteObject* dark() const { return SkyPaletteObject::forDark(); }
    SkyPaletteObject* note() const { return SkyPaletteObject::forNote(); }
    SkyShadowSetObject* lightShadows() const { return SkyShadowSetObject::light(); }
    SkyShadowSetObject* darkShadows() const { return SkyShadowSetObject::dark(); }
    QStringList names() const { return SkyPalette::names(); }

    // A sky state's gradient: its three stops, top first.
    Q_INVOKABLE quelt::design::SkyGradientLook gradientOf(
        quelt::design::SkyStateKind::State state) const {
        // The gradient is always asked for with the light theme. The stops are taken out of the
        // temporary Linear into a variable of their own, so they outlive it.
        const auto stops = SkyStates::gradient(SkyStateKind::toState(state), SkyTheme::light)
                               .linearGradient()
                               .stops;
        SkyGradientLook look;
        // Keeps the indexing in range. With any other count, the look keeps its defaults:
        // positions 0, 0 and 1 with invalid colours.
        if (stops.size() == 3) {
            look.position0 = stops[0].first;
            look.color0 = stops[0].second;
            look.position1 = stops[1].first;
            look.color1 = stops[1].second;
            look.position2 = stops[2].first;
            look.color2 = stops[2].second;
        }
        return look;
    }
    // A sky state's gradient as [{position, color}], top first; an unknown
    // state gives the night sky.
    Q_INVOKABLE QVariantList skyGradient(const QString& state) const {
        const SkyGradient gradient = SkyStates::gradient(
            fromRawValue<SkyState>(state).value_or(SkyState::night), SkyTheme::light);
        QVariantList stops;
        // The loop binds to a member of the temporary Linear, which keeps the whole temporary
        // alive until the loop ends.
        for (const auto& [position, color] : gradient.linearGradient().stops)
            stops.append(QVariantMap{{QStringLiteral("position"), position},
                                     {QStringLiteral("color"), color}});
        return stops;
    }
};

}  // namespace quelt::design
