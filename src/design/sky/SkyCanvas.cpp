/*
 * Shows the animated sky as a Qt Quick item. Setters and item changes lead to refreshSurface,
 * which derives the surface from the inputs, signals what changed, asks for pictures and schedules
 * a polish. A frame is then rendered by updatePolish or tick, and updatePaintNode turns it and the
 * separate star picture into textures. During a cross-fade shown_ already names the destination,
 * while settled_ is false and current_ holds the mixed values.
 */
#include "sky/SkyCanvas.h"

#include "sky/SkyArt.h"
#include "sky/SkyNight.h"
#include "sky/Starfield.h"
#include "tokens/SkyCurve.h"
#include "tokens/SkyInk.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGOpacityNode>
#include <QSGSimpleTextureNode>

#include <cmath>

namespace quelt::design {

namespace {

// Seconds between 1970 and 2001-01-01, the sky's reference date.
constexpr double referenceOffset = 978307200;

QColor qcolor(const SkyRGBA& c) {
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

}  // namespace

// A value outside the enumeration falls through the switch and counts as night.
SkyState SkyCanvas::toState(Sky sky) {
    switch (sky) {
        case Sky::Night:
            return SkyState::night;
        case Sky::Dawn:
            return SkyState::dawn;
        case Sky::Day:
            return SkyState::day;
        case Sky::Overcast:
            return SkyState::overcast;
        case Sky::Aurora:
            return SkyState::aurora;
    }
    return SkyState::night;
}

SkyMode SkyCanvas::toMode(Mode mode) {
    switch (mode) {
        case Mode::Full:
            return SkyMode::full;
        case Mode::Calm:
            return SkyMode::calm;
        case Mode::Ambient:
            return SkyMode::ambient;
    }
    return SkyMode::full;
}

SkyCanvas::SkyCanvas(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    // Read here rather than in QML: Qt 6.4's QML types do not describe
    // Qt.application.state.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &SkyCanvas::applicationActiveChanged);
    // Must run before the first now(), which reads this timer.
    clock_.start();
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    fade_.setEasingCurve(SkyCurves::easeInOut.easing());
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // A value that arrives when no cross-fade is under way must not replace current_.
        if (settled_) return;
        // The destination is computed afresh at each step, so a change of mode or scheme during
        // the fade bends it towards the new look instead of ending in a jump.
        SkySurface target = SkySurface::of(toState(shown_), toMode(mode_), paused(),
                                           dark_ ? SkyTheme::dark : SkyTheme::light);
        current_ = from_.interpolated(target.animatableData(), value.toDouble());
        refreshSurface();
    });
    // Stopping the animation early does not emit finished, so code that cuts a fade short has to
    // set settled_ itself.
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
        settled_ = true;
        refreshSurface();
    });
    connect(&starsWatcher_, &QFutureWatcher<QImage>::finished, this, [this] {
        // Only the first picture fades in; a later one (another size)
        // replaces it at once.
        if (!starsSince_) starsSince_ = now();
        // A future can finish without a result, and result() needs one; the null image used
        // instead is not uploaded by updatePaintNode.
        stars_ = starsWatcher_.future().resultCount() > 0 ? starsWatcher_.result() : QImage();
        starsChanged_ = true;
        update();
    });
    refreshSurface();
}

SkyCanvas::~SkyCanvas() {
    // The animation's callbacks use members of this item, so it is halted before they are
    // destroyed.
    fade_.stop();
}

// Monotonic seconds since construction, used for frame timing and fade-ins; setting the system
// clock does not disturb it.
double SkyCanvas::now() const {
    return double(clock_.nsecsElapsed()) / 1e9;
}

// Calendar time in seconds since the reference date, handed to the renderer next to now(). Unlike
// now(), it can jump when the system clock is set.
double SkyCanvas::wallSeconds() const {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - referenceOffset;
}

// An item without a window counts as off screen even if it is visible, so moving between scenes
// can change the result.
bool SkyCanvas::paused() const {
    const bool onScreen = isVisible() && window() != nullptr;
    return SkyBackdrop::paused(reduceMotion_, still_, onScreen, sceneActive_);
}

void SkyCanvas::setSkyState(Sky value) {
    if (value == target_) return;
    target_ = value;
    emit skyStateChanged();
    moveTo(value);
}

// Compares with shown_, the destination of a running fade, so asking again for that sky does not
// restart it.
void SkyCanvas::moveTo(Sky target) {
    if (target == shown_) return;
    const SkyState from = toState(shown_);
    // The state the backdrop is made with is shown as it is: only a later
    // change cross-fades.
    if (reduceMotion_ || !isComponentComplete()) {
        fade_.stop();
        settled_ = true;
        shown_ = target;
        emit shownChanged();
        refreshSurface();
        return;
    }
    // Starts from the surface as it stands, which may be halfway through an earlier fade, so
    // reversing midway does not jump. It is taken before shown_ changes, and current_ and settled_
    // are set before the signal, so a handler that refreshes the surface still gets the starting
    // look.
    from_ = renderer_.surface().animatableData();
    current_ = from_;
    settled_ = false;
    shown_ = target;
    emit shownChanged();
    fade_.stop();
    // The duration is in seconds and the animation wants milliseconds: 1.5 becomes 1500.
    fade_.setDuration(int(std::lround(SkyBackdrop::duration(from, toState(target)) * 1000)));
    fade_.start();
}

void SkyCanvas::setMode(Mode value) {
    if (value == mode_) return;
    mode_ = value;
    emit modeChanged();
    refreshSurface();
}

void SkyCanvas::setDarkScheme(bool value) {
    if (value == dark_) return;
    dark_ = value;
    emit inputsChanged();
    refreshSurface();
}

void SkyCanvas::setReduceMotion(bool value) {
    if (value == reduceMotion_) return;
    reduceMotion_ = value;
    emit inputsChanged();
    // Turned on during a cross-fade: the sky the fade runs to shows at once
    // (`shown_` already names it; the fade itself is what must end).
    if (value && (!settled_ || shown_ != target_)) {
        // settled_ has to be true before the refresh below, which would otherwise lay the
        // half-mixed current_ over the final sky.
        fade_.stop();
        settled_ = true;
        if (shown_ != target_) {
            shown_ = target_;
            emit shownChanged();
        }
    }
    refreshSurface();
}

void SkyCanvas::setStill(bool value) {
    if (value == still_) return;
    still_ = value;
    emit inputsChanged();
    refreshSurface();
}

bool SkyCanvas::applicationActive() {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void SkyCanvas::setSceneActive(bool value) {
    if (value == sceneActive_) return;
    sceneActive_ = value;
    emit inputsChanged();
    refreshSurface();
}

double SkyCanvas::duskWash() const {
    return renderer_.surface().layers().duskWash.value_or(0);
}

bool SkyCanvas::navyFromCentre() const {
    return renderer_.surface().layers().navyFromCentre;
}

bool SkyCanvas::navyShade() const {
    return renderer_.surface().layers().navyShade;
}

QColor SkyCanvas::navyCentre() const {
    return qcolor({SkySurface::navy.r, SkySurface::navy.g, SkySurface::navy.b, 0.26});
}

QColor SkyCanvas::navyLow() const {
    return qcolor({SkySurface::navy.r, SkySurface::navy.g, SkySurface::navy.b, 0.3});
}

QColor SkyCanvas::veilTop() const {
    return SkyColor::black(0.22).toQColor();
}

QColor SkyCanvas::veilBottom() const {
    return SkyColor::black(0.42).toQColor();
}

QColor SkyCanvas::dusk() const {
    return SkyInk::dusk.toQColor();
}

// Every input change ends here. It can be called repeatedly: signals go out on a difference, and
// loadPictures skips what it has already asked for.
void SkyCanvas::refreshSurface() {
    const bool nowPaused = paused();
    SkySurface s = SkySurface::of(toState(shown_), toMode(mode_), nowPaused,
                                  dark_ ? SkyTheme::dark : SkyTheme::light);
    // In a cross-fade the mixed values are laid over the destination's surface.
    if (!settled_) s.setAnimatableData(current_);
    // Compared before the renderer takes the new surface, as afterwards the two would be equal.
    const bool changed = !(s == renderer_.surface());
    renderer_.setSurface(s);
    if (nowPaused != wasPaused_) {
        // Stored before the signal, so a handler that leads back here does not emit it again.
        wasPaused_ = nowPaused;
        emit pausedChanged();
    }
    if (changed) emit surfaceChanged();
    refreshFading();
    loadPictures();
    polish();
}

// Runs on each refresh and resize, so the star identity and the two asked flags keep it from
// starting the same load twice. Pictures are requested when a layer first needs them.
void SkyCanvas::loadPictures() {
    const SkySurface::Layers layers = renderer_.surface().layers();
    const QSizeF size = renderer_.size();
    if (layers.night && size.width() > 0 && size.height() > 0) {
        const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        const QString identity = SkyNight::loadIdentity(size, scale);
        if (identity != starsIdentity_) {
            starsIdentity_ = identity;
            // Setting a new future drops the previous one, so a star picture for an outdated size
            // is not delivered late.
            starsWatcher_.setFuture(Starfield::image(size, scale));
        }
    }
    const auto load = [this](const QStringList& names, auto apply) {
        // Each load has its own watcher, owned by the item so that it goes away with it. The
        // signal is connected before setFuture, so that a future already finished, as on a cache
        // hit, is still reported.
        auto* watcher = new QFutureWatcher<QList<QImage>>(this);
        connect(watcher, &QFutureWatcher<QList<QImage>>::finished, this, [this, watcher, apply] {
            apply(watcher->future().resultCount() > 0 ? watcher->result() : QList<QImage>());
            // Deferred, because the watcher is still emitting the signal that runs this code.
            watcher->deleteLater();
            refreshFading();
            polish();
        });
        watcher->setFuture(SkyArt::images(names));
    };
    if (layers.clouds && !cloudsAsked_) {
        cloudsAsked_ = true;
        // The dawn twins are requested once the plain sprites have been handed over. load is
        // captured by value, since this function has returned by the time the callback runs.
        load(SkyArt::cloudNames(), [this, load](const QList<QImage>& sprites) {
            renderer_.setClouds(sprites, now());
            load(SkyArt::dawnCloudNames(),
                 [this](const QList<QImage>& dawn) { renderer_.setDawnClouds(dawn); });
        });
    }
    if (layers.aurora && !curtainsAsked_) {
        curtainsAsked_ = true;
        load(SkyArt::auroraNames(),
             [this](const QList<QImage>& curtains) { renderer_.setCurtains(curtains, now()); });
    }
}

void SkyCanvas::tick() {
    if (renderer_.due(now())) render();
}

// The flag is raised before update() so that the next updatePaintNode uploads the new frame.
void SkyCanvas::render() {
    renderer_.renderFrame(wallSeconds(), now());
    frameChanged_ = true;
    update();
    emit frameCountChanged();
    refreshFading();
}

void SkyCanvas::refreshFading() {
    const bool nowFading = fading();
    if (nowFading == wasFading_) return;
    wasFading_ = nowFading;
    emit fadingChanged();
}

void SkyCanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The size goes to the renderer first, because loadPictures reads it from there to choose the
    // star picture.
    renderer_.setSize(newGeometry.size());
    loadPictures();
    polish();
}

// Visibility and window feed paused(), and the pixel ratio feeds the star picture's identity, so
// each of these changes calls for a refresh.
void SkyCanvas::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange ||
        change == ItemDevicePixelRatioHasChanged)
        refreshSurface();
}

// When no frame is rendered here, update() still brings updatePaintNode round to apply new bounds
// and star opacity.
void SkyCanvas::updatePolish() {
    // The ticker paints running skies; the first frame and changes while
    // paused are painted here.
    if (renderer_.due(now()) && (renderer_.frames() == 0 || renderer_.surface().paused))
        render();
    else
        update();
}

// Runs on the scene graph's render thread while the GUI thread is blocked, which is why it may
// read the members without a lock. The child order is fixed: the frame is first, and the opacity
// node holding the stars second.
QSGNode* SkyCanvas::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    // Children are added as their pictures arrive: the frame first, then the
    // star picture under its own opacity. A texture node never goes without
    // a texture.
    auto* root = old;
    // A new root has no textures, so both flags are raised to upload the pictures the item still
    // holds.
    if (!root) {
        root = new QSGNode;
        frameChanged_ = starsChanged_ = true;
    }
    const QRectF bounds = boundingRect();
    // A node gets its texture before it joins the tree: the renderer looks at
    // the texture as soon as a node is added.
    const auto textureNode = [this](const QImage& image) {
        auto* node = new QSGSimpleTextureNode;
        // The node deletes its texture when it is given another or destroyed, so the setTexture
        // calls below leave nothing to free by hand.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        node->setTexture(window()->createTextureFromImage(image));
        return node;
    };
    if (frameChanged_ && !renderer_.frame().isNull() && window()) {
        if (auto* frame = static_cast<QSGSimpleTextureNode*>(root->firstChild()))
            frame->setTexture(window()->createTextureFromImage(renderer_.frame()));
        else
            root->appendChildNode(textureNode(renderer_.frame()));
        frameChanged_ = false;
    }
    // Set on each pass, so after a resize the old frame is stretched to the new bounds until the
    // next one is rendered.
    if (auto* frame = static_cast<QSGSimpleTextureNode*>(root->firstChild()))
        frame->setRect(bounds);
    // Stars wait for a frame, since the first child must be the frame; starsChanged_ stays raised
    // for a later pass.
    if (!root->firstChild()) return root;
    // With a single child, lastChild() would be the frame node and the cast would be wrong, hence
    // the count.
    auto* opacity =
        root->childCount() > 1 ? static_cast<QSGOpacityNode*>(root->lastChild()) : nullptr;
    if (starsChanged_ && !stars_.isNull() && window()) {
        if (opacity) {
            static_cast<QSGSimpleTextureNode*>(opacity->firstChild())
                ->setTexture(window()->createTextureFromImage(stars_));
        } else {
            opacity = new QSGOpacityNode;
            opacity->setOpacity(0);
            opacity->appendChildNode(textureNode(stars_));
            root->appendChildNode(opacity);
        }
        starsChanged_ = false;
    }
    if (opacity) {
        const auto layers = renderer_.surface().layers();
        const double fade = SkyNight::fieldFade(now(), starsSince_, renderer_.surface().paused);
        // The layer's strength times the fade-in: 0.8 and 0.5 give 0.4. Without a night layer the
        // node stays at zero, its texture ready for the next night.
        opacity->setOpacity(layers.night ? *layers.night * fade : 0);
        static_cast<QSGSimpleTextureNode*>(opacity->firstChild())->setRect(bounds);
    }
    return root;
}

}  // namespace quelt::design
