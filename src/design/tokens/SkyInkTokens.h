// The inks and the solid glass colours for QML, as the singletons `SkyInk` and
// `SkyGlassSolid`.
#pragma once

#include "tokens/SkyGlassSolid.h"
#include "tokens/SkyInk.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// Exposes the constants of the namespace SkyInk to QML. The class needs a C++ name of its own
// because the namespace already has that one. Its properties can be CONSTANT since their sources
// are constexpr, so bindings need no change signal. A new ink needs a constant, a property and a
// getter.
class SkyInkTokens : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SkyInk)
    QML_SINGLETON
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor tertiary READ tertiary CONSTANT)
    Q_PROPERTY(QColor faint READ faint CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor sky READ sky CONSTANT)
    Q_PROPERTY(QColor skySoft READ skySoft CONSTANT)
    Q_PROPERTY(QColor dusk READ dusk CONSTANT)
    Q_PROPERTY(QColor gold READ gold CONSTANT)
    Q_PROPERTY(QColor onGold READ onGold CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)

public:
    // SkyInk:: means the namespace of constants here, as in the getters below.
    QColor primary() const { return SkyInk::primary.toQColor(); }
    QColor secondary() const { return SkyInk::secondary.toQColor(); }
    QColor tertiary() const { return SkyInk::tertiary.toQColor(); }
    QColor faint() const { return SkyInk::faint.toQColor(); }
    QColor hairline() const { return SkyInk::hairline.toQColor(); }
    QColor sky() const { return SkyInk::sky.toQColor(); }
    QColor skySoft() const { return SkyInk::skySoft.toQColor(); }
    QColor dusk() const { return SkyInk::dusk.toQColor(); }
    QColor gold() const { return SkyInk::gold.toQColor(); }
    QColor onGold() const { return SkyInk::onGold.toQColor(); }
    QColor warning() const { return SkyInk::warning.toQColor(); }
    // Black at an opacity: the shade that shadows over pictures are drawn in.
    Q_INVOKABLE QColor shade(double opacity) const { return SkyColor::black(opacity).toQColor(); }
    // An ink at another opacity (the last-game card's faded gold).
    Q_INVOKABLE QColor withOpacity(const QColor& color, double opacity) const {
        // Works on a copy. The old alpha is replaced, not multiplied: a colour at 0.12 passed with
        // 0.5 comes back at 0.5.
        QColor faded = color;
        // QColor expects an alpha from 0 to 1, and nothing here clamps it.
        faded.setAlphaF(float(opacity));
        return faded;
    }
};

// Offers both glass colours without choosing between them, so the QML that reads them picks the
// one for its scheme. As with the inks, the values never change at run time.
class SkyGlassSolidTokens : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SkyGlassSolid)
    QML_SINGLETON
    Q_PROPERTY(QColor dark READ dark CONSTANT)
    Q_PROPERTY(QColor light READ light CONSTANT)

public:
    QColor dark() const { return SkyGlassSolid::dark.toQColor(); }
    QColor light() const { return SkyGlassSolid::light.toQColor(); }
};

}  // namespace quelt::design
