#include "sky/SkyAurora.h"
#include "sky/SkyDawnGlow.h"
#include "sky/SkyNight.h"

#include "TestSupport.h"

#include <cmath>

using namespace quelt::design;

TEST(SkyNight, Moon) {
    EXPECT_EQ(SkyNight::moon(QSizeF(400, 800), true), (SkyNight::Moon{QPointF(334, 94.4), 82.5}));
    // Without the disc the halo widens; a short frame keeps the moon 70 down.
    EXPECT_EQ(SkyNight::moon(QSizeF(400, 100), false), (SkyNight::Moon{QPointF(334, 70), 195}));
}

TEST(SkyNight, TwinklesPausedAreAtFullStrength) {
    for (const auto& star : SkyNight::twinkles) {
        const auto f = SkyNight::twinkle(star, QSizeF(400, 800), 123.4, true);
        EXPECT_DOUBLE_EQ(f.intensity, 1);
        EXPECT_DOUBLE_EQ(f.length, 17 * star.size);
        EXPECT_EQ(f.centre, QPointF(star.x * 400, star.y * 800));
    }
    // Running, the first star (phase 0) is dimmest at whole multiples of 4.4 s
    // and brightest half way.
    const auto dim = SkyNight::twinkle(SkyNight::twinkles[0], QSizeF(400, 800), 44, false);
    EXPECT_NEAR(dim.intensity, 0.3, 1e-9);
    EXPECT_NEAR(dim.length, 17 * 1.5 * 0.6, 1e-9);
    const auto bright = SkyNight::twinkle(SkyNight::twinkles[0], QSizeF(400, 800), 46.2, false);
    EXPECT_NEAR(bright.intensity, 1, 1e-9);
}

TEST(SkyNight, MeteorEvery23Seconds) {
    const QSizeF size(400, 800);
    // Mid-course at full strength.
    const auto mid = SkyNight::meteor(size, 23 * 5 + 0.425);
    ASSERT_TRUE(mid);
    EXPECT_NEAR(mid->fade, 1, 1e-12);
    const double n = 5;
    const auto fract = [](double v) { return v - std::floor(v); };
    const double h1 = fract(std::sin(12.9898 * n + 78.233) * 43758.5453);
    const double h2 = fract(std::sin(39.3468 * n + 11.135) * 24634.6345);
    const QPointF start((0.15 + 0.55 * h1) * 400, (0.06 + 0.22 * h2) * 800);
    const double L = 0.42 * 400;
    EXPECT_NEAR(mid->head.x(), start.x() + 0.86 * L * 0.5, 1e-6);
    EXPECT_NEAR(mid->head.y(), start.y() + 0.51 * L * 0.5, 1e-6);
    EXPECT_NEAR(mid->tail.x(), mid->head.x() - 0.86 * 0.3 * L, 1e-6);
    // Nothing from 0.85 s on in the period. In the first period the local
    // time is t itself, so 0.85 is exactly the edge (115 + 0.85 is not: as a
    // double it lies a hair below 115.85).
    for (const double local : {0.85, 1.0, 22.99}) {
        EXPECT_FALSE(SkyNight::meteor(size, local)) << local;
        EXPECT_FALSE(SkyNight::meteor(size, 23 * 5 + local + 1e-9)) << local;
    }
    EXPECT_TRUE(SkyNight::meteor(size, std::nextafter(0.85, 0.0)));
    EXPECT_TRUE(SkyNight::meteor(size, 23 * 5));
}

TEST(SkyNight, FieldFadesInOnce) {
    EXPECT_EQ(SkyNight::fieldFade(10, 10, false), 0);
    EXPECT_DOUBLE_EQ(SkyNight::fieldFade(10.4, 10, false), 0.5);
    EXPECT_EQ(SkyNight::fieldFade(11, 10, false), 1);
    EXPECT_EQ(SkyNight::fieldFade(10, 10, true), 1);
    EXPECT_EQ(SkyNight::fieldFade(10, std::nullopt, false), 1);
}

TEST(SkyNight, LoadIdentity) {
    EXPECT_EQ(SkyNight::loadIdentity(QSizeF(390, 844), 3), QStringLiteral("390×844@3.0"));
    EXPECT_EQ(SkyNight::loadIdentity(QSizeF(390.7, 844.2), 3), QStringLiteral("390×844@3.0"));
    EXPECT_EQ(SkyNight::loadIdentity(QSizeF(1440, 900), 1.25), QStringLiteral("1440×900@1.25"));
}

TEST(SkyNight, APausedFrameHasFullTwinklesAndNoMeteor) {
    // At the start of a period a running frame draws the shooting star; a
    // paused one does not, and its twinkles are brighter.
    const double t = 23 * 7 + 0.3;
    const auto paint = [&](bool paused) {
        QImage frame(400, 400, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::Antialiasing);
        SkyNight::paintFrame(painter, frame.size(), t, {paused, false, 0}, QImage(), 1);
        return frame;
    };
    const QImage running = paint(false);
    const QImage paused = paint(true);
    const auto m = SkyNight::meteor(QSizeF(400, 400), t);
    ASSERT_TRUE(m);
    const QPoint head = m->head.toPoint();
    EXPECT_GT(qGray(running.pixel(head)), 100);
    EXPECT_LT(qGray(paused.pixel(head)), qGray(running.pixel(head)));
    for (const auto& star : SkyNight::twinkles) {
        const QPoint centre(int(star.x * 400), int(star.y * 400));
        EXPECT_GE(qGray(paused.pixel(centre)), qGray(running.pixel(centre)) - 1) << star.x;
    }
}

TEST(SkyDawnGlow, ShapeBreathesAndFollowsTheTheme) {
    const QSizeF size(400, 800);
    EXPECT_EQ(SkyDawnGlow::shape(size, 1.5, true, SkyTheme::dark),
              (SkyDawnGlow::Shape{QPointF(200, 632), 540, 0.7}));
    EXPECT_EQ(SkyDawnGlow::shape(size, 1.5, true, SkyTheme::light).peak, 0.96);
    // A quarter breath (1.5 s of 6) is the widest.
    EXPECT_NEAR(SkyDawnGlow::shape(size, 1.5, false, SkyTheme::dark).radius, 1.4 * 400, 1e-9);
    EXPECT_NEAR(SkyDawnGlow::shape(size, 4.5, false, SkyTheme::dark).radius, 1.3 * 400, 1e-9);
}

TEST(SkyAurora, CurtainsSwayAndPulse) {
    EXPECT_EQ(SkyAurora::pingPong(0.25), 0.25);
    EXPECT_EQ(SkyAurora::pingPong(1.25), 0.75);
    EXPECT_EQ(SkyAurora::pingPong(2.5), 0.5);
    EXPECT_TRUE(SkyAurora::curtains(QSizeF(0, 800), 0).isEmpty());
    // 400 by 800: h = 380, base 760, drawn 760 by 380 from x0 = -180.
    const auto at0 = SkyAurora::curtains(QSizeF(400, 800), 0);
    ASSERT_EQ(at0.size(), 2);
    EXPECT_NEAR(at0[0].rect.x(), -180 - 0.03 * 760, 1e-9);
    EXPECT_NEAR(at0[0].rect.y(), -16, 1e-9);
    EXPECT_EQ(at0[0].rect.size(), QSizeF(760, 380));
    EXPECT_NEAR(at0[0].opacity, 0.76, 1e-12);
    // Curtain 1 starts at the other end of its sway.
    EXPECT_NEAR(at0[1].rect.x(), -180 + 0.03 * 760, 1e-9);
    EXPECT_NEAR(at0[1].opacity, 0.5, 1e-12);
    // Half a pulse later both are at their brightest.
    EXPECT_NEAR(SkyAurora::curtains(QSizeF(400, 800), 13)[0].opacity, 1.0, 1e-12);
    EXPECT_NEAR(SkyAurora::curtains(QSizeF(400, 800), 17)[1].opacity, 0.85, 1e-12);
}
