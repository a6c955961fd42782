/*
 * Compares and hashes pages by canonical source text and exact size.
 */
#include "vesk/PageImg.h"

#include "base/TextKit.h"

namespace quelt {

bool operator==(const PageImg& a, const PageImg& b) {
    return TextKit::canonicallyEqual(a.src, b.src) && a.w == b.w && a.h == b.h;
}

size_t qHash(const PageImg& page, size_t seed) {
    // Decomposing first gives canonically equal sources one hash.
    return qHashMulti(seed, page.src.normalized(QString::NormalizationForm_D), page.w, page.h);
}

}  // namespace quelt
