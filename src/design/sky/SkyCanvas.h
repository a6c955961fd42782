// The animated sky as an item: a SkyRenderer frame (the layers that blend
// with screen and plus-lighter, painted together) and the star picture above
// it at the display's density. SkyBackdrop.qml puts the washes over it and
// ticks it from a FrameAnimation; the item renders only when a running
// layer's interval has passed, and never while paused.
//
// A change of `skyState` cross-fades every colour and strength of the sky
// together (1.2 s from dawn to day, 0.8 s otherwise, on the ease-in-out
// curve); under reduce motion the new sky shows at once.
#pragma once

#include "sky/SkyRenderer.h"

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QQuickItem>
#include <QVariantAnimation>

namespace quelt::design {

class SkyCanvas : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Sky skyState READ skyState WRITE setSkyState NOTIFY skyStateChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool darkScheme READ darkScheme WRITE setDarkScheme NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    Q_PROPERTY(bool still READ still WRITE setStill NOTIFY inputsChanged)
    Q_PROPERTY(bool sceneActive READ sceneActive WRITE setSceneActive NOTIFY inputsChanged)
    // The application is the active one: what the scene's activity follows.
    Q_PROPERTY(bool applicationActive READ applicationActive NOTIFY applicationActiveChanged)
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
    // Arrived clouds or curtains still fading in: the ticker runs for them
    // even while the sky is paused.
    Q_PROPERTY(bool fading READ fading NOTIFY fadingChanged)
    Q_PROPERTY(Sky shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY frameCountChanged)
    // The washes QML draws over the frame.
    Q_PROPERTY(double duskWash READ duskWash NOTIFY surfaceChanged)
    Q_PROPERTY(bool navyFromCentre READ navyFromCentre NOTIFY surfaceChanged)
    Q_PROPERTY(bool navyShade READ navyShade NOTIFY surfaceChanged)
    Q_PROPERTY(QColor dusk READ dusk CONSTANT)
    // Navy at 0.26 (ambient, from the centre) and at 0.3 (full, from 0.55).
    Q_PROPERTY(QColor navyCentre READ navyCentre CONSTANT)
    Q_PROPERTY(QColor navyLow READ navyLow CONSTANT)
    // The increased-contrast veil: black 0.22 at the top to 0.42 at the bottom.
    Q_PROPERTY(QColor veilTop READ veilTop CONSTANT)
    Q_PROPERTY(QColor veilBottom READ veilBottom CONSTANT)

public:
    enum class Sky { Night, Dawn, Day, Overcast, Aurora };
    Q_ENUM(Sky)
    enum class Mode { Full, Calm, Ambient };
    Q_ENUM(Mode)

    explicit SkyCanvas(QQuickItem* parent = nullptr);
    ~SkyCanvas() override;

    Sky skyState() const { return target_; }
    void setSkyState(Sky value);
    Mode mode() const { return mode_; }
    void setMode(Mode value);
    bool darkScheme() const { return dark_; }
    void setDarkScheme(bool value);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool value);
    bool still() const { return still_; }
    void setStill(bool value);
    bool sceneActive() const { return sceneActive_; }
    void setSceneActive(bool value);
    static bool applicationActive();
    bool paused() const;
    bool fading() const { return renderer_.fading() && isVisible() && window(); }
    Sky shown() const { return shown_; }
    int frameCount() const { return renderer_.frames(); }
    double duskWash() const;
    bool navyFromCentre() const;
    bool navyShade() const;
    QColor dusk() const;
    QColor navyCentre() const;
    QColor navyLow() const;
    QColor veilTop() const;
    QColor veilBottom() const;

    // Renders a frame when one is due (called on every display frame).
    Q_INVOKABLE void tick();

    // The renderer, for tests.
    const SkyRenderer& renderer() const { return renderer_; }

    static SkyState toState(Sky sky);
    static SkyMode toMode(Mode mode);

signals:
    void skyStateChanged();
    void modeChanged();
    void inputsChanged();
    void pausedChanged();
    void fadingChanged();
    void shownChanged();
    void frameCountChanged();
    void surfaceChanged();
    void applicationActiveChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void moveTo(Sky target);
    void refreshSurface();
    void loadPictures();
    void render();
    void refreshFading();
    double now() const;
    double wallSeconds() const;

    Sky target_ = Sky::Night;
    Sky shown_ = Sky::Night;
    Mode mode_ = Mode::Full;
    bool dark_ = false;
    bool reduceMotion_ = false;
    bool still_ = false;
    bool sceneActive_ = true;
    bool wasPaused_ = false;
    bool wasFading_ = false;

    // The cross-fade: from the painted values towards the shown state's.
    QVariantAnimation fade_;
    SkyVector from_;
    SkyVector current_;
    bool settled_ = true;

    SkyRenderer renderer_;
    QElapsedTimer clock_;
    bool frameChanged_ = false;

    QImage stars_;
    bool starsChanged_ = false;
    std::optional<double> starsSince_;
    QString starsIdentity_;
    QFutureWatcher<QImage> starsWatcher_;
    bool cloudsAsked_ = false;
    bool curtainsAsked_ = false;
};

}  // namespace quelt::design
