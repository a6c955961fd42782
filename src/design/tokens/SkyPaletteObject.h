// One palette as QML sees it: its 32 colours as QColor properties. The three
// shipped palettes each have one shared object; environments hand them out.
#pragma once

#include "tokens/SkyPalette.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

namespace quelt::design {

// Wraps one palette that does not change after construction, which is why its properties are
// CONSTANT. A change of theme therefore has to reach QML as a different object, not as new values
// in this one. The properties and getters are written by hand, so a field added to the palette's
// macro needs both here, while colorNamed finds it without a change. QML can use the type but
// cannot create it.
class SkyPaletteObject : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor sky1 READ sky1 CONSTANT)
    Q_PROPERTY(QColor sky2 READ sky2 CONSTANT)
    Q_PROPERTY(QColor sky3 READ sky3 CONSTANT)
    Q_PROPERTY(QColor ground READ ground CONSTANT)
    Q_PROPERTY(QColor paper READ paper CONSTANT)
    Q_PROPERTY(QColor paper2 READ paper2 CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor ink2 READ ink2 CONSTANT)
    Q_PROPERTY(QColor ink3 READ ink3 CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor accentSoft READ accentSoft CONSTANT)
    Q_PROPERTY(QColor sun READ sun CONSTANT)
    Q_PROPERTY(QColor sun2 READ sun2 CONSTANT)
    Q_PROPERTY(QColor onSun READ onSun CONSTANT)
    Q_PROPERTY(QColor note READ note CONSTANT)
    Q_PROPERTY(QColor note2 READ note2 CONSTANT)
    Q_PROPERTY(QColor noteInk READ noteInk CONSTANT)
    Q_PROPERTY(QColor noteMuted READ noteMuted CONSTANT)
    Q_PROPERTY(QColor noteWarn READ noteWarn CONSTANT)
    Q_PROPERTY(QColor ok READ ok CONSTANT)
    Q_PROPERTY(QColor okSoft READ okSoft CONSTANT)
    Q_PROPERTY(QColor warn READ warn CONSTANT)
    Q_PROPERTY(QColor warn2 READ warn2 CONSTANT)
    Q_PROPERTY(QColor warnSoft READ warnSoft CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor noteLine READ noteLine CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor onSkyShadow READ onSkyShadow CONSTANT)
    Q_PROPERTY(QColor kindAnime READ kindAnime CONSTANT)
    Q_PROPERTY(QColor kindShow READ kindShow CONSTANT)
    Q_PROPERTY(QColor kindGame READ kindGame CONSTANT)
    Q_PROPERTY(QColor kindMovie READ kindMovie CONSTANT)
    Q_PROPERTY(bool isNote READ isNote CONSTANT)
    Q_PROPERTY(QString theme READ theme CONSTANT)

public:
    // Returns the same pointer on every call, as do the next two, and the caller must not delete
    // it. The first call creates the object, which then belongs to that call's thread, so make it
    // on the thread where QML runs.
    static SkyPaletteObject* forLight();
    static SkyPaletteObject* forDark();
    static SkyPaletteObject* forNote();
    // Matches by colour values, not by address. A copy of light with one colour altered comes back
    // as forLight(), whose palette() lacks the alteration.
    static SkyPaletteObject* forPalette(const SkyPalette& palette);

    // Refers to this object's own copy, so it is valid only as long as the object.
    const SkyPalette& palette() const { return palette_; }
    // Compares the colours with the note palette on each read and does not look at theme_.
    bool isNote() const { return palette_.isNote(); }
    // "light", "dark" or "note".
    QString theme() const { return theme_; }

    // The colour of a field by its exact name; transparent for any other name.
    Q_INVOKABLE QColor colorNamed(const QString& name) const;

    // Each colour getter converts the palette field of its own name on every read. Keep the names
    // equal, so that the property sky1 and colorNamed("sky1") give the same colour.
    QColor sky1() const { return palette_.sky1.toQColor(); }
    QColor sky2() const { return palette_.sky2.toQColor(); }
    QColor sky3() const { return palette_.sky3.toQColor(); }
    QColor ground() const { return palette_.ground.toQColor(); }
    QColor paper() const { return palette_.paper.toQColor(); }
    QColor paper2() const { return palette_.paper2.toQColor(); }
    QColor ink() const { return palette_.ink.toQColor(); }
    QColor ink2() const { return palette_.ink2.toQColor(); }
    QColor ink3() const { return palette_.ink3.toQColor(); }
    QColor accent() const { return palette_.accent.toQColor(); }
    QColor accentSoft() const { return palette_.accentSoft.toQColor(); }
    QColor sun() const { return palette_.sun.toQColor(); }
    QColor sun2() const { return palette_.sun2.toQColor(); }
    QColor onSun() const { return palette_.onSun.toQColor(); }
    // In the light object this is 0xFFF4C2 beside a ground of 0xF3F7FF. In the note object ground,
    // paper and note are all 0xFFF4C2.
    QColor note() const { return palette_.note.toQColor(); }
    QColor note2() const { return palette_.note2.toQColor(); }
    QColor noteInk() const { return palette_.noteInk.toQColor(); }
    QColor noteMuted() const { return palette_.noteMuted.toQColor(); }
    QColor noteWarn() const { return palette_.noteWarn.toQColor(); }
    QColor ok() const { return palette_.ok.toQColor(); }
    QColor okSoft() const { return palette_.okSoft.toQColor(); }
    QColor warn() const { return palette_.warn.toQColor(); }
    QColor warn2() const { return palette_.warn2.toQColor(); }
    QColor warnSoft() const { return palette_.warnSoft.toQColor(); }
    QColor line() const { return palette_.line.toQColor(); }
    QColor noteLine() const { return palette_.noteLine.toQColor(); }
    QColor scrim() const { return palette_.scrim.toQColor(); }
    QColor onSkyShadow() const { return palette_.onSkyShadow.toQColor(); }
    QColor kindAnime() const { return palette_.kindAnime.toQColor(); }
    QColor kindShow() const { return palette_.kindShow.toQColor(); }
    QColor kindGame() const { return palette_.kindGame.toQColor(); }
    QColor kindMovie() const { return palette_.kindMovie.toQColor(); }

private:
    // Private, so that objects come only from the functions above. The theme text is not checked
    // against the palette, so whoever calls this must pair them correctly.
    SkyPaletteObject(const SkyPalette& palette, QString theme);

    // A copy, so the object does not depend on the lifetime of the palette passed in.
    SkyPalette palette_;
    // Stored separately because a SkyPalette carries no name for its variant.
    QString theme_;
};

}  // namespace quelt::design
