/*
 * Builds a card's poster path from its id and posterV through VeskTitleDetail.
 */
#include "vesk/VeskTitleBrief.h"

#include "vesk/VeskTitleDetail.h"

namespace quelt {

QString VeskTitleBrief::posterPath() const {
    return VeskTitleDetail::posterPath(id, posterV, 320);
}

}  // namespace quelt
