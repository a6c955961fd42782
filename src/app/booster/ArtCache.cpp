/*
 * Decodes picture files within fixed limits and remembers, by path, the decoded pixels and whether
 * they count as dark. On a miss the path form of isDark() goes through image(), and that through
 * decode(). Both memories share one mutex, which is not held while decoding, so two threads may
 * decode the same path at once and the later insert replaces the earlier.
 */
#include "ArtCache.h"

#include <QCache>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>

#include <mutex>

namespace vesk::ArtCache {

namespace {

struct Store {
    std::mutex mutex;
    QCache<QString, QImage> images{cacheBytes};
    QHash<QString, bool> dark;
};

Store& store() {
    static Store s;
    return s;
}

}  // namespace

std::optional<QImage> decode(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > fileLimit || info.size() == 0) return std::nullopt;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > decodeEdge || size.height() > decodeEdge))
        reader.setScaledSize(size.scaled(decodeEdge, decodeEdge, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

std::optional<QImage> image(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) return std::nullopt;
    Store& s = store();
    {
        std::lock_guard lock(s.mutex);
        // Copied under the lock: a later insert may evict and delete the cached object, while the
        // copy keeps the shared pixels alive.
        if (const QImage* cached = s.images.object(*path)) return *cached;
    }
    auto decoded = decode(*path);
    if (!decoded) return std::nullopt;
    std::lock_guard lock(s.mutex);
    const qsizetype bytes = decoded->sizeInBytes();
    // The cache owns the new QImage and charges it by bytes: 1600×1600 at 4 bytes a pixel costs
    // 10,240,000 of 50,331,648.
    s.images.insert(*path, new QImage(*decoded), int(std::min<qsizetype>(bytes, cacheBytes)));
    return decoded;
}

bool isDark(const QImage& picture) {
    if (picture.isNull()) return false;
    QImage pixels(24, 24, QImage::Format_RGBA8888_Premultiplied);
    pixels.fill(0);
    {
        QPainter painter(&pixels);
        if (!painter.isActive()) return false;
        painter.drawImage(QRect(0, 0, 24, 24), picture);
    }
    double sum = 0;
    int counted = 0;
    for (int y = 0; y < 24; ++y) {
        const uchar* row = pixels.constScanLine(y);
        for (int x = 0; x < 24; ++x) {
            const uchar* p = row + x * 4;
            const int a = p[3];
            if (a <= 128) continue;
            // The channels are premultiplied, so dividing by alpha gives luma from 0 to 1: grey 50
            // at alpha 200 counts as 0.25.
            sum += (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / a;
            ++counted;
        }
    }
    return counted > 20 && sum / counted < 0.32;
}

bool isDark(const QString& path) {
    Store& s = store();
    {
        std::lock_guard lock(s.mutex);
        if (const auto it = s.dark.constFind(path); it != s.dark.cend()) return *it;
    }
    // The lock must be released by now, since image() takes the same non-recursive mutex.
    const auto picture = image(path);
    const bool answer = picture && isDark(*picture);
    std::lock_guard lock(s.mutex);
    s.dark.insert(path, answer);
    return answer;
}

}  // namespace vesk::ArtCache
