/*
 * Gives the loading bar's opacity at either end of its fade.
 */
#include "timeline/GlassBone.h"

namespace quelt::design::GlassBone {

double opacity(bool dim) {
    return dim ? 0.07 : 0.14;
}

}  // namespace quelt::design::GlassBone
