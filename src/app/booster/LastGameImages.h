// The image provider of the last-game card ("image://vesk-lastgame/..."):
// it serves only the pictures of the card shown now, never a path a view
// names by itself.
#pragma once

#include <QMap>
#include <QQuickImageProvider>
#include <QSet>

#include <mutex>

namespace vesk {

class LastGameImages final : public QQuickImageProvider {
public:
    static constexpr auto providerId = "vesk-lastgame";

    LastGameImages() : QQuickImageProvider(QQuickImageProvider::Image) {}

    // The pictures the card may show, by name ("art", "logo"); those named in
    // `silhouettes` are served as white silhouettes (a dark logo on the dark
    // card), with the same edges and transparency.
    void setPaths(QMap<QString, QString> paths, QSet<QString> silhouettes = {});

    // The picture's shape in white, its alpha kept.
    static QImage silhouette(QImage image);

    // `id` is a picture name, optionally followed by "?" and a version.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::mutex mutex_;
    QMap<QString, QString> paths_;
    QSet<QString> silhouettes_;
};

}  // namespace vesk
