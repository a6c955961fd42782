// Pictures for the last-game card: decoded once per path and kept in a
// small least-recently-used cache, and whether a logo is dark enough to be
// drawn as a white silhouette on the dark card.
#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace vesk::ArtCache {

// Files above this size are never decoded.
inline constexpr qint64 fileLimit = 6'291'456;
// Larger pictures are decoded scaled down to fit this edge: the card is a
// few hundred pixels wide.
inline constexpr int decodeEdge = 1600;
// The decoded pictures kept, in bytes.
inline constexpr int cacheBytes = 48 * 1024 * 1024;

// The picture at a path, or nothing for no path, a missing, unreadable,
// oversized or undecodable file (a failure is tried again on the next call).
std::optional<QImage> image(const std::optional<QString>& path);
// Whether the picture at a path counts as dark (answered once per path).
bool isDark(const QString& path);

// The rule itself: the picture drawn into 24×24 premultiplied pixels; the
// mean luma of the pixels whose alpha is above 128 is below 0.32, and more
// than 20 such pixels exist.
bool isDark(const QImage& image);
// One uncached decode, with the size and scaling limits above.
std::optional<QImage> decode(const QString& path);

}  // namespace vesk::ArtCache
