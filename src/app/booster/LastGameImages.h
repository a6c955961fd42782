// The image provider of the last-game card ("image://vesk-lastgame/..."):
// it serves only the pictures of the card shown now, never a path a view
// names by itself.
#pragma once

#include <QMap>
#include <QQuickImageProvider>

#include <mutex>

namespace vesk {

class LastGameImages final : public QQuickImageProvider {
public:
    static constexpr auto providerId = "vesk-lastgame";

    LastGameImages() : QQuickImageProvider(QQuickImageProvider::Image) {}

    // The pictures the card may show, by name ("art", "logo").
    void setPaths(QMap<QString, QString> paths);

    // `id` is a picture name, optionally followed by "?" and a version.
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    std::mutex mutex_;
    QMap<QString, QString> paths_;
};

}  // namespace vesk
