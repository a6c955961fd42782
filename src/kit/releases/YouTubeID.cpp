#include "releases/YouTubeID.h"

namespace quelt::YouTubeID {

bool isValid(QStringView id) {
    // Every allowed character is one byte in UTF-8 and one unit in UTF-16,
    // so 11 units of the set are exactly 11 bytes; anything else, a line
    // break included, refuses the id.
    if (id.size() != 11) return false;
    for (QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace quelt::YouTubeID
