/*
 * Works out and paints the glass sun and its halo. disc() turns phase, dimming and breath into
 * plain numbers, mix() blends two such looks for a transition, and paintDisc() draws the layers
 * from back to front inside the circle. The blurred inner shadow is rendered beforehand by
 * innerShadowImage() and passed in, and it has to come from a look with the same diameter and
 * blur, or it will not line up. The halo takes its own path through glow() and paintGlow(), which
 * can end in makeAdditive().
 */
#include "orb/SunGlass.h"

#include "shapes/SkyBlur.h"
#include "shapes/SkyShapeShadow.h"
#include "tokens/SkyGlassSolid.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace quelt::design::SunGlass {

namespace {

SkyColor rgb(double r, double g, double b, double opacity) {
    return {r, g, b, opacity};
}

// Not clamped: a t outside 0 to 1 runs past the ends, so the callers keep it in range.
double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

SkyColor lerp(const SkyColor& a, const SkyColor& b, double t) {
    return {lerp(a.red, b.red, t), lerp(a.green, b.green, t), lerp(a.blue, b.blue, t),
            lerp(a.opacity, b.opacity, t)};
}

// The opacity multiplies each stop's own, so the fade along the gradient keeps its shape.
QGradientStops qtStops(const QList<Stop>& stops, double opacity = 1) {
    QGradientStops out;
    for (const Stop& stop : stops)
        out.append(
            {stop.location, stop.color.withOpacity(stop.color.opacity * opacity).toQColor()});
    return out;
}

}  // namespace

SkyColor GlassDisc::base() const {
    // Reduced transparency is tested first and swaps the glass material for a solid colour;
    // isLight then only picks which one.
    if (reduceTransparency) return isLight ? SkyGlassSolid::light : SkyGlassSolid::dark;
    return isLight ? lightMaterial : darkMaterial;
}

// An orb that is on but dimmed does not count as lit: it gets the dark glass and the ember instead
// of the sun.
bool isLit(SunSwitchPhase phase, bool dimmed) {
    return phase == SunSwitchPhase::on && !dimmed;
}

bool isDiameter(double value) {
    // The finite test is needed for infinity, which would pass the comparison; zero is accepted.
    return std::isfinite(value) && value >= 0;
}

// Scales lengths designed for the reference diameter: at half of it the unit is 0.5, so a shadow
// 12 wide becomes 6.
double unit(double diameter) {
    return diameter / referenceDiameter;
}

DiscLook disc(const DiscInputs& in) {
    const bool lit = isLit(in.phase, in.dimmed);
    const double u = unit(in.diameter);
    DiscLook look;
    look.diameter = in.diameter;
    look.isLight = lit;
    // The tint starts at its default and is set by the switch below; base() needs only the two
    // flags.
    GlassDisc glass{{}, lit, in.reduceTransparency};
    switch (in.phase) {
        case SunSwitchPhase::off:
            glass.tint = SkyColor::white(0.03);
            break;
        case SunSwitchPhase::busy:
            glass.tint = rgb(1.0, 0.62, 0.58, 0.16);
            break;
        case SunSwitchPhase::on:
            glass.tint = SkyColor::white(0.05);
            break;
    }
    look.base = glass.base();
    look.tint = glass.tint;
    // Sun and ember exclude each other: on gives 1 and 0, on but dimmed gives 0 and 1, and off or
    // busy gives 0 for both.
    look.sunOpacity = lit ? 1 : 0;
    // Breath 0 gives 0.97, 0.5 gives 1.0 and 1 gives 1.03, so the sun swells around its true size.
    look.sunScale = lerp(0.97, 1.03, in.breath);
    look.emberOpacity = in.phase == SunSwitchPhase::on && in.dimmed ? 1 : 0;
    look.emberScale = lerp(0.96, 1.04, in.breath);
    look.busyGlowOpacity = in.phase == SunSwitchPhase::busy ? 1 : 0;
    // Set in every phase, although only busy shows the glow, so that in a mix() out of busy the
    // strength holds while the opacity fades.
    look.busyGlowStrength = in.dimmed ? 0.2 : 0.4;
    look.highlightCentre = lit ? 0.62 : 0.24;
    look.highlightMiddle = lit ? 0.26 : 0.09;
    look.innerShadowOpacity = lit ? 0.05 : 0.22;
    look.innerShadowWidth = 12 * u;
    look.innerShadowBlur = 8 * u;
    look.innerShadowY = 6 * u;
    look.skyBounceOpacity = lit ? 1 : 0;
    // Stops shrinking at one unit so the rim stays visible: with u = 0.5, 1.2 x 0.5 = 0.6 is
    // raised to 1.
    look.rimWidth = std::max(1.2 * u, 1.0);
    look.rim = {SkyColor::white(lit ? 0.42 : 0.65), SkyColor::white(0.1),
                SkyColor::white(lit ? 0.22 : 0.3)};
    look.dropShadow = SkyColor::black(lit ? 0.1 : 0.22);
    look.dropShadowRadius = 20 * u;
    look.dropShadowY = 12 * u;
    return look;
}

DiscLook mix(const DiscLook& a, const DiscLook& b, double t) {
    // The ends return the given look untouched, flags included, with no rounding from the blend.
    if (t <= 0) return a;
    if (t >= 1) return b;
    // Starting from b means that a member not blended below, such as isLight, jumps to b's value
    // as soon as t is above 0. A member added to DiscLook does the same until it gets a line here.
    DiscLook m = b;
    m.diameter = lerp(a.diameter, b.diameter, t);
    m.base = lerp(a.base, b.base, t);
    m.tint = lerp(a.tint, b.tint, t);
    m.sunOpacity = lerp(a.sunOpacity, b.sunOpacity, t);
    m.sunScale = lerp(a.sunScale, b.sunScale, t);
    m.emberOpacity = lerp(a.emberOpacity, b.emberOpacity, t);
    m.emberScale = lerp(a.emberScale, b.emberScale, t);
    m.busyGlowOpacity = lerp(a.busyGlowOpacity, b.busyGlowOpacity, t);
    m.busyGlowStrength = lerp(a.busyGlowStrength, b.busyGlowStrength, t);
    m.highlightCentre = lerp(a.highlightCentre, b.highlightCentre, t);
    m.highlightMiddle = lerp(a.highlightMiddle, b.highlightMiddle, t);
    m.innerShadowOpacity = lerp(a.innerShadowOpacity, b.innerShadowOpacity, t);
    m.innerShadowWidth = lerp(a.innerShadowWidth, b.innerShadowWidth, t);
    m.innerShadowBlur = lerp(a.innerShadowBlur, b.innerShadowBlur, t);
    m.innerShadowY = lerp(a.innerShadowY, b.innerShadowY, t);
    m.skyBounceOpacity = lerp(a.skyBounceOpacity, b.skyBounceOpacity, t);
    m.rimWidth = lerp(a.rimWidth, b.rimWidth, t);
    for (std::size_t i = 0; i < m.rim.size(); ++i) m.rim[i] = lerp(a.rim[i], b.rim[i], t);
    m.dropShadow = lerp(a.dropShadow, b.dropShadow, t);
    m.dropShadowRadius = lerp(a.dropShadowRadius, b.dropShadowRadius, t);
    m.dropShadowY = lerp(a.dropShadowY, b.dropShadowY, t);
    return m;
}

double sunFadeSeconds(bool reduceMotion) {
    return reduceMotion ? 0.2 : 0.32;
}

const QList<Stop>& sunOuterStops() {
    // Locations are fractions of the sun's outer radius. The last stop keeps opacity 0.30, and Qt
    // carries it on beyond that radius, so the rest of the disc stays gold.
    static const QList<Stop> stops{{0, rgb(1.0, 0.84, 0.46, 0.96)},
                                   {0.48, rgb(1.0, 0.80, 0.42, 0.86)},
                                   {0.78, rgb(1.0, 0.82, 0.54, 0.58)},
                                   {1, rgb(1.0, 0.88, 0.70, 0.30)}};
    return stops;
}

const QList<Stop>& sunCoreStops() {
    // Ends at opacity 0 in the colour of the outer gradient's first stop, so the core melts into
    // it without an edge.
    static const QList<Stop> stops{{0, rgb(1.0, 1.0, 0.98, 1)},
                                   {0.30, rgb(1.0, 0.99, 0.90, 1)},
                                   {0.58, rgb(1.0, 0.93, 0.64, 0.96)},
                                   {0.82, rgb(1.0, 0.86, 0.48, 0.55)},
                                   {1, rgb(1.0, 0.84, 0.46, 0)}};
    return stops;
}

const QList<Stop>& emberStops() {
    static const QList<Stop> stops{{0, rgb(1.0, 0.93, 0.74, 0.95)},
                                   {0.22, rgb(1.0, 0.76, 0.42, 0.72)},
                                   {0.52, rgb(0.96, 0.52, 0.38, 0.30)},
                                   {0.78, rgb(0.78, 0.38, 0.52, 0.10)},
                                   {1, rgb(0.60, 0.30, 0.55, 0)}};
    return stops;
}

GlowLook glow(SunSwitchPhase phase, double diameter, bool dimmed, double breath) {
    // Halves the opacity of the first three stops when dimmed; the last is 0 either way, so the
    // halo still fades out completely.
    const double k = dimmed ? 0.5 : 1;
    GlowLook look;
    look.side = 2.6 * diameter;
    look.innerRadius = 0.4 * diameter;
    // Half of side, so the halo reaches zero just at the edge of its square: for diameter 100 the
    // side is 260 and the radius 130.
    look.outerRadius = 1.3 * diameter;
    look.stops = {{0, rgb(1.0, 0.88, 0.58, 0.58 * k)},
                  {0.36, rgb(1.0, 0.86, 0.64, 0.30 * k)},
                  {0.7, rgb(1.0, 0.93, 0.84, 0.11 * k)},
                  {1, rgb(1.0, 0.97, 0.94, 0)}};
    // Runs from top to bottom. Only the opacity counts, because the mask is applied with
    // DestinationIn.
    look.mask = {{0, SkyColor::black(1)},
                 {0.52, SkyColor::black(1)},
                 {0.66, SkyColor::black(0.35)},
                 {1, SkyColor::black(0.12)}};
    // paintGlow() reads neither scale nor opacity, so the painted halo is the same at every breath
    // and in every phase.
    look.scale = lerp(1.0, 1.05, breath);
    look.opacity = phase == SunSwitchPhase::on ? 1 : 0;
    return look;
}

RippleLook ripple(bool run) {
    // Gives just two end states, one for each value of run; nothing in between is worked out here.
    return run ? RippleLook{0.5, 1.55, 0} : RippleLook{2.5, 1.0, 0.85};
}

QImage innerShadowImage(const DiscLook& look, qreal ratio) {
    const double d = look.diameter;
    // Room on each side for the blur to spread. paintDisc() computes the same margin to place the
    // image, so the two must change together.
    const double margin = std::ceil(SkyBlur::reach(look.innerShadowBlur));
    const QSize pixels(int(std::ceil((d + 2 * margin) * ratio)),
                       int(std::ceil((d + 2 * margin) * ratio)));
    // A size of zero or less gives a null image, which paintDisc() tests for and skips.
    if (pixels.isEmpty()) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the blur works on the pixels it was drawing to.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        const double w = look.innerShadowWidth;
        QPen pen(Qt::black, w);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the ellipse is inset by half the width: with d = 178
        // and w = 12 it is 166 across, and the stroke's outer edge meets the disc's edge.
        painter.drawEllipse(QRectF(margin + w / 2, margin + w / 2, d - w, d - w));
    }
    // The look is in logical units but the blur works on device pixels, hence the factor.
    SkyShapeShadow::blurAlpha(image, SkyBlur::deviation(look.innerShadowBlur) * ratio);
    // Set only after painting: a painter opened on an image that already had the ratio would apply
    // it too, and the scale above would double it.
    image.setDevicePixelRatio(ratio);
    return image;
}

void paintDisc(QPainter& painter, const DiscLook& look, const QImage& innerShadow) {
    const double d = look.diameter;
    const QRectF frame(0, 0, d, d);
    const QPointF centre(d / 2, d / 2);
    // Sun, core and ember share this centre, which lies on the vertical axis at a fraction of the
    // diameter.
    const QPointF light(d / 2, d * lightCentreY);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QPainterPath circle;
    circle.addEllipse(frame);
    // Cuts off whatever spills over the edge: the sun at scale 1.03, the tilted highlight and the
    // square shadow image. It replaces a clip set by the caller until the final restore.
    painter.setClipPath(circle);

    // 1. Base glass and tint.
    painter.setBrush(look.base.toQColor());
    painter.drawEllipse(frame);
    painter.setBrush(look.tint.toQColor());
    painter.drawEllipse(frame);

    const auto scaledCircle = [&](double scale, const QGradient& gradient, double opacity) {
        if (opacity <= 0) return;
        painter.save();
        painter.setOpacity(opacity);
        // Moves the origin to the disc's centre and back, so the circle grows around its middle
        // and not from the top left corner. At 0.97 and d = 178, a strip of base glass 2.67 wide
        // shows all round.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.setBrush(gradient);
        painter.drawEllipse(frame);
        painter.restore();
    };
    // 2. Sun: outer, then core.
    {
        QRadialGradient outer(light, sunOuterRadius * d);
        outer.setStops(qtStops(sunOuterStops()));
        scaledCircle(look.sunScale, outer, look.sunOpacity);
        QRadialGradient core(light, sunCoreRadius * d);
        core.setStops(qtStops(sunCoreStops()));
        scaledCircle(look.sunScale, core, look.sunOpacity);
    }
    // 3. Ember.
    {
        QRadialGradient ember(light, emberRadius * d);
        ember.setStops(qtStops(emberStops()));
        scaledCircle(look.emberScale, ember, look.emberOpacity);
    }
    // 4. Busy glow, added onto what is below it.
    if (look.busyGlowOpacity > 0) {
        painter.save();
        // Plus brightens what is there and does not cover it; the restore below keeps the mode
        // from reaching the highlight.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.setOpacity(look.busyGlowOpacity);
        // Strongest at the bottom and gone at 0.3 of the height; above that the clear end colour
        // continues.
        QLinearGradient rising(QPointF(d / 2, d), QPointF(d / 2, 0.3 * d));
        rising.setColorAt(0, SkyColor{1.0, 0.58, 0.56, look.busyGlowStrength}.toQColor());
        rising.setColorAt(1, SkyColor{1.0, 0.58, 0.56, 0}.toQColor());
        painter.setBrush(rising);
        painter.drawEllipse(frame);
        painter.restore();
    }
    // 5. Highlight: a tilted ellipse up and to the left.
    {
        const double w = 0.82 * d, h = 0.46 * d;
        painter.save();
        // For d = 100 the ellipse is 82 by 46 around (40, 25); the negative angle then turns it
        // counter-clockwise.
        painter.translate(centre + QPointF(-0.1 * d, -0.25 * d));
        painter.rotate(-22);
        // A radial gradient is round, so it is made with radius 1 and stretched to the ellipse by
        // the brush transform.
        QRadialGradient shine(QPointF(0, 0), 1);
        shine.setStops({{0, SkyColor::white(look.highlightCentre).toQColor()},
                        {0.55, SkyColor::white(look.highlightMiddle).toQColor()},
                        {1, SkyColor::white(0).toQColor()}});
        QBrush brush(shine);
        // Scaling applies first, then the shift up by a tenth of the height. At the top edge the
        // gradient is therefore at 0.4 / 0.5 = 0.8 and still faintly visible, while at the bottom
        // it has already run out.
        brush.setTransform(QTransform().translate(0, -0.1 * h).scale(0.5 * w, 0.5 * h));
        painter.setBrush(brush);
        painter.drawEllipse(QRectF(-w / 2, -h / 2, w, h));
        painter.restore();
    }
    // 6. Inner shadow: the blurred ring, moved down, kept inside the disc.
    if (!innerShadow.isNull() && look.innerShadowOpacity > 0) {
        const double margin = std::ceil(SkyBlur::reach(look.innerShadowBlur));
        painter.save();
        painter.setOpacity(look.innerShadowOpacity);
        // Minus the margin puts the ring on the disc's edge; the shift down then shows more shadow
        // at the top and pushes part of the lower side out of the clip.
        painter.drawImage(QPointF(-margin, -margin + look.innerShadowY), innerShadow);
        painter.restore();
    }
    // 7. Sky bounce at the bottom.
    if (look.skyBounceOpacity > 0) {
        painter.save();
        painter.setOpacity(look.skyBounceOpacity);
        QLinearGradient bounce(QPointF(d / 2, 0.55 * d), QPointF(d / 2, d));
        bounce.setColorAt(0, SkyColor::clear().toQColor());
        bounce.setColorAt(1, SkyColor{0.16, 0.42, 0.86, 0.16}.toQColor());
        painter.setBrush(bounce);
        painter.drawEllipse(frame);
        painter.restore();
    }
    // 8. Rim, inside the edge.
    {
        const double w = look.rimWidth;
        // The corners of the square lie outside the circle, so the rim starts about 0.146 along
        // this diagonal, already some 29 % of the way from the first colour to the second.
        QLinearGradient rim(QPointF(0, 0), QPointF(d, d));
        rim.setColorAt(0, look.rim[0].toQColor());
        rim.setColorAt(0.5, look.rim[1].toQColor());
        rim.setColorAt(1, look.rim[2].toQColor());
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QBrush(rim), w));
        painter.drawEllipse(QRectF(w / 2, w / 2, d - w, d - w));
    }
    painter.restore();
}

void paintGlow(QPainter& painter, const GlowLook& look, bool additive) {
    const double side = look.side;
    if (side <= 0) return;
    const QPointF centre(side / 2, side / 2);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A separate layer is needed because the mask below would otherwise also erase what the
    // painter already holds. A side of 462.8 at ratio 2 rounds up to 926 pixels.
    QImage layer(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.setPen(Qt::NoPen);
        // A gradient from the circle of the inner radius out to the frame's edge.
        QRadialGradient halo(centre, look.outerRadius, centre, look.innerRadius);
        halo.setStops(qtStops(look.stops));
        p.setBrush(halo);
        p.drawEllipse(QRectF(0, 0, side, side));
        // The mask weakens the lower half of the halo.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(QPointF(0, 0), QPointF(0, side));
        mask.setStops(qtStops(look.mask));
        p.fillRect(QRectF(0, 0, side, side), mask);
    }
    layer.setDevicePixelRatio(ratio);
    // Has to follow the mask, which works through the alpha that this step clears.
    if (additive) makeAdditive(layer);
    painter.save();
    // Source writes the layer's pixels as they are, cleared alpha included, and replaces what was
    // in the square before.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

void makeAdditive(QImage& image) {
    // The loop reads 32-bit pixels and relies on colours already multiplied by alpha, so other
    // formats are converted first.
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Clears alpha and keeps the colour: 0x80402010 becomes 0x00402010. Premultiplied blending
        // adds the colour to (1 - alpha) of what lies below, so with alpha 0 the halo is purely
        // added.
        for (int x = 0; x < image.width(); ++x) line[x] &= 0x00FFFFFFu;
    }
}

}  // namespace quelt::design::SunGlass
