/*
 * Builds the three palettes and finds their colours by name. Light and dark are tables filled by
 * position, while the note palette is derived from light, so a change to light's note colours
 * reaches it too. names() and values() expand the same field macro as the struct, which keeps each
 * name and its value at the same index.
 */
#include "tokens/SkyPalette.h"

namespace quelt::design {

namespace {

constexpr SkyColor c(std::uint32_t rgb, double opacity = 1) {
    return SkyColor::hex(rgb, opacity);
}

}  // namespace

const SkyPalette& SkyPalette::light() {
    // The values must follow the order of QUELT_SKY_PALETTE_FIELDS: the fourth, 0xF3F7FF, is
    // ground. Swapping two entries still compiles and gives each field the other's colour.
    static const SkyPalette palette{
        c(0x7AB4EE),       c(0x4F8EDF),       c(0x3B75C9),       c(0xF3F7FF), c(0xFFFFFF),
        c(0xF3F7FF),       c(0x1B2233),       c(0x4A5470),       c(0x8A93A8), c(0x3B75C9),
        c(0xE4EEFC),       c(0xF7C948),       c(0xE0AF2C),       c(0x1B2233), c(0xFFF4C2),
        c(0xF3E39A),       c(0x1B2233),       c(0x5A5230),       c(0x9A3A18), c(0x3FA35B),
        c(0xE3F3E6),       c(0xF25F3A),       c(0xB8431F),       c(0xFFE9E2), c(0x1B2233, 0.14),
        c(0x1B2233, 0.18), c(0x0A1020, 0.60), c(0x0F285A, 0.40), c(0xCF8B6D), c(0x8497A8),
        c(0x909E7C),       c(0x8FB0E0)};
    return palette;
}

const SkyPalette& SkyPalette::dark() {
    // The note fields repeat light's values, so a change there has to be made in both tables to
    // keep them alike.
    static const SkyPalette palette{
        c(0x182B52),       c(0x0F1D3B),       c(0x0A1530),       c(0x0F1D3B), c(0x1E2A47),
        c(0x243252),       c(0xF1F5FF),       c(0xB7C2DC),       c(0x7F8BA8), c(0x7DB2F2),
        c(0x1F3358),       c(0xF7C948),       c(0xE0AF2C),       c(0x1B2233), c(0xFFF4C2),
        c(0xF3E39A),       c(0x1B2233),       c(0x5A5230),       c(0x9A3A18), c(0x3FA35B),
        c(0x1C2F24),       c(0xF25F3A),       c(0xFF9A7A),       c(0x3A2420), c(0xFFFFFF, 0.12),
        c(0x1B2233, 0.18), c(0x0A1020, 0.60), c(0x000000, 0.45), c(0xCF8B6D), c(0x8497A8),
        c(0x909E7C),       c(0x8FB0E0)};
    return palette;
}

const SkyPalette& SkyPalette::notePalette() {
    static const SkyPalette palette = [] {
        // Copies light, so the shared palette stays untouched. The assignments read only note
        // fields and write only others, so their order does not matter.
        SkyPalette p = light();
        p.ground = p.note;
        p.paper = p.note;
        p.paper2 = p.note2;
        p.ink = p.noteInk;
        p.ink2 = p.noteMuted;
        p.ink3 = p.noteMuted;
        p.warn = p.noteWarn;
        p.warn2 = p.noteWarn;
        p.line = p.noteLine;
        return p;
    }();
    return palette;
}

const SkyPalette& SkyPalette::of(SkyTheme theme) {
    return theme == SkyTheme::dark ? dark() : light();
}

const SkyPalette& SkyPalette::of(SkyColorScheme scheme) {
    return of(skyTheme(scheme));
}

const QStringList& SkyPalette::names() {
    static const QStringList list{
#define QUELT_SKY_NAME(name) QStringLiteral(#name),
        QUELT_SKY_PALETTE_FIELDS(QUELT_SKY_NAME)
#undef QUELT_SKY_NAME
    };
    return list;
}

QList<SkyColor> SkyPalette::values() const {
    return {
#define QUELT_SKY_VALUE(name) name,
        QUELT_SKY_PALETTE_FIELDS(QUELT_SKY_VALUE)
#undef QUELT_SKY_VALUE
    };
}

std::optional<SkyColor> SkyPalette::color(QStringView named) const {
    const QStringList& all = names();
    // "ground" matches at index 3 and takes values()[3]. values() builds a new list on each call,
    // so it is called only on a match.
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i] == named) return values()[i];
    return std::nullopt;
}

}  // namespace quelt::design
