/*
 * Maps each title kind to a symbol name and to a colour of the given palette.
 */
#include "cards/SkyKind.h"

namespace quelt::design::SkyKinds {

QString symbol(SkyKind kind) {
    switch (kind) {
        case SkyKind::anime:
            return QStringLiteral("sparkles");
        case SkyKind::show:
            return QStringLiteral("tv");
        case SkyKind::movie:
            return QStringLiteral("film");
        case SkyKind::game:
            return QStringLiteral("gamecontroller");
        // Leaves for the shared return below, which also serves a value outside the enum. With no
        // default label, the compiler can still warn when a new kind lacks a case.
        case SkyKind::other:
            break;
    }
    return QStringLiteral("circle.grid.2x2");
}

SkyColor color(SkyKind kind, const SkyPalette& palette) {
    switch (kind) {
        case SkyKind::anime:
            return palette.kindAnime;
        case SkyKind::show:
            return palette.kindShow;
        case SkyKind::movie:
            return palette.kindMovie;
        case SkyKind::game:
            return palette.kindGame;
        case SkyKind::other:
            break;
    }
    // `other` has no colour of its own in these cases, so it takes a general ink.
    return palette.ink3;
}

}  // namespace quelt::design::SkyKinds
