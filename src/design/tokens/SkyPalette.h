// The 32 named colours of the design tokens in a light, a dark and a note
// variant. The field order is part of the interface: names(), values() and
// equality follow it.
#pragma once

#include "tokens/SkyColor.h"
#include "tokens/SkyTheme.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// X(field) for every field, in order.
// clang-format off
#define QUELT_SKY_PALETTE_FIELDS(X)                                                       \
    X(sky1) X(sky2) X(sky3) X(ground) X(paper) X(paper2) X(ink) X(ink2) X(ink3)           \
    X(accent) X(accentSoft) X(sun) X(sun2) X(onSun) X(note) X(note2) X(noteInk)           \
    X(noteMuted) X(noteWarn) X(ok) X(okSoft) X(warn) X(warn2) X(warnSoft) X(line)         \
    X(noteLine) X(scrim) X(onSkyShadow) X(kindAnime) X(kindShow) X(kindGame) X(kindMovie)
// clang-format on

namespace quelt::design {

struct SkyPalette {
#define QUELT_SKY_FIELD(name) SkyColor name;
    QUELT_SKY_PALETTE_FIELDS(QUELT_SKY_FIELD)
#undef QUELT_SKY_FIELD

    bool operator==(const SkyPalette&) const = default;

    // Built once on first use and shared.
    static const SkyPalette& light();
    static const SkyPalette& dark();
    // The light palette with nine fields taken from its note colours; named
    // notePalette because `note` is also a colour field.
    static const SkyPalette& notePalette();
    static const SkyPalette& of(SkyTheme theme);
    static const SkyPalette& of(SkyColorScheme scheme);

    static const QStringList& names();
    QList<SkyColor> values() const;
    // Exact, case-sensitive name; absent for any other text.
    std::optional<SkyColor> color(QStringView named) const;
    bool isNote() const {
        return *this == notePalette();
    }
};

}  // namespace quelt::design
