// Renders a QML item into an image, headless, for pixel checks and the design
// screenshots (QUELT_SCREENSHOTS=folder writes them as PNG files).
#pragma once

#include "DrawnFrames.h"
#include "VisualTree.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace quelt::test {

class RenderedScene {
public:
    explicit RenderedScene(QQmlEngine& engine) : engine_(engine) {
        // Qt 6.4 does not yet look in the modules' resource prefix by itself.
        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    // Creates the item of `source` (after the imports) in a window of `size`.
    bool load(const QByteArray& source, QSize size, QColor background = QColor(0x0E, 0x1B, 0x4A)) {
        window_ = std::make_unique<QQuickWindow>();
        window_->setColor(background);
        window_->resize(size);
        QQmlComponent component(&engine_);
        component.setData("import QtQuick\nimport QtQuick.Shapes\nimport QueltDesign\n" + source,
                          QUrl(QStringLiteral("inline.qml")));
        item_.reset(qobject_cast<QQuickItem*>(component.create()));
        errors_ = component.errorString();
        if (!item_) return false;
        item_->setParentItem(window_->contentItem());
        window_->show();
        return QTest::qWaitForWindowExposed(window_.get());
    }

    // The scene as it stands: the window draws a frame of it now.
    QImage grab() { return window_->grabWindow(); }

    // Frames of the running scene, drawn until one `shows` what the caller
    // waits for (an animation at its end, a loaded part drawn) or `timeoutMs`
    // passes: that frame, else the last one drawn.
    QImage grabWhen(const std::function<bool(const QImage&)>& shows, int timeoutMs = 10000) {
        QImage image;
        // A frame that never shows it is the caller's to report.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                image = window_->grabWindow();
                return shows(image);
            },
            timeoutMs));
        return image;
    }

    // Waits until the window has drawn `count` more frames (DrawnFrames.h).
    bool drawFrames(int count = 3) { return quelt::test::drawFrames(*window_, count); }

    // Saves `image` as name.png when QUELT_SCREENSHOTS names a folder.
    static void keep(const QImage& image, const QString& name) {
        const QString folder = qEnvironmentVariable("QUELT_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // An item by object name anywhere in the visual tree (Repeater delegates
    // included, which findChild does not see).
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        return quelt::test::findItem(root, name);
    }
    // The colour drawn at an item's centre (plus an offset, in points).
    static QColor colorAt(const QImage& image, QQuickItem* item, QPointF offset = {}) {
        const QPointF at =
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2) + offset);
        const qreal ratio = image.devicePixelRatio();
        return image.pixelColor(int(at.x() * ratio), int(at.y() * ratio));
    }

    QQuickItem* item() const { return item_.get(); }
    QQuickWindow* window() const { return window_.get(); }
    QString errors() const { return errors_; }

private:
    QQmlEngine& engine_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQuickItem> item_;
    QString errors_;
};

}  // namespace quelt::test
