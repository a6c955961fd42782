// The check of a video site id: exactly 11 bytes, each an ASCII letter, a
// digit, "_" or "-". Case counts: ids differing in case are different ids.
#pragma once

#include <QString>

namespace quelt::YouTubeID {

bool isValid(QStringView id);

}  // namespace quelt::YouTubeID
