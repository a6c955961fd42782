#include "LastGameImages.h"

#include "ArtCache.h"

#include <QPainter>

namespace vesk {

void LastGameImages::setPaths(QMap<QString, QString> paths, QSet<QString> silhouettes) {
    std::lock_guard lock(mutex_);
    paths_ = std::move(paths);
    silhouettes_ = std::move(silhouettes);
}

QImage LastGameImages::silhouette(QImage image) {
    if (image.isNull()) return image;
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), Qt::white);
    return image;
}

QImage LastGameImages::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const QString name = id.section(u'?', 0, 0);
    QString path;
    bool white = false;
    {
        std::lock_guard lock(mutex_);
        path = paths_.value(name);
        white = silhouettes_.contains(name);
    }
    QImage image = ArtCache::image(path).value_or(QImage());
    if (white) image = silhouette(std::move(image));
    if (!image.isNull() && requestedSize.isValid())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (size) *size = image.size();
    return image;
}

}  // namespace vesk
