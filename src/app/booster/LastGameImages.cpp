#include "LastGameImages.h"

#include "ArtCache.h"

namespace vesk {

void LastGameImages::setPaths(QMap<QString, QString> paths) {
    std::lock_guard lock(mutex_);
    paths_ = std::move(paths);
}

QImage LastGameImages::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QString path;
    {
        std::lock_guard lock(mutex_);
        path = paths_.value(id.section(u'?', 0, 0));
    }
    QImage image = ArtCache::image(path).value_or(QImage());
    if (!image.isNull() && requestedSize.isValid())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size) *size = image.size();
    return image;
}

}  // namespace vesk
