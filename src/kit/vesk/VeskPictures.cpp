/*
 * Tests a path against fixed prefixes, stopping at the first match; an empty path matches none.
 */
#include "vesk/VeskPictures.h"

namespace quelt::VeskPictures {

bool isOurs(QStringView path) {
    for (const QStringView prefix : {u"/api/read/i/", u"/api/shot/", u"/api/img/", u"/api/imgp?"})
        if (path.startsWith(prefix)) return true;
    return false;
}

}  // namespace quelt::VeskPictures
