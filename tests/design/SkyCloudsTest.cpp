#include "sky/CloudField.h"
#include "sky/CloudTint.h"
#include "sky/SkyClock.h"

#include "TestSupport.h"

using namespace quelt::design;

TEST(CloudField, VisiblePuffsAtTimeZero) {
    struct Case {
        SkyMode mode;
        QList<std::pair<int, int>> puffs;  // band, puff
        QList<double> lefts;
    };
    const Case cases[] = {
        // The fourth far puff starts exactly at 400 and is not drawn.
        {SkyMode::full, {{0, 1}, {0, 2}, {1, 1}, {2, 1}}, {10, 220, 170, 100}},
        {SkyMode::calm, {{1, 1}}, {170}},
    };
    for (const auto& c : cases) {
        const auto placed = CloudField::placements(c.mode, QSizeF(400, 300), 0);
        QList<std::pair<int, int>> puffs;
        QList<double> lefts;
        for (const auto& p : placed) {
            puffs.append({p.band, p.puff});
            lefts.append(p.rect.left());
        }
        EXPECT_EQ(puffs, c.puffs) << rawValue(c.mode).toStdString();
        ASSERT_EQ(lefts.size(), c.lefts.size());
        for (int i = 0; i < lefts.size(); ++i) EXPECT_NEAR(lefts[i], c.lefts[i], 1e-9);
    }
}

TEST(CloudField, ModesSelectSizeAndOpacity) {
    // Which puffs each mode may draw, wherever they are.
    const auto selected = [](SkyMode mode) {
        QList<std::pair<int, int>> out;
        const auto& bands = CloudField::bands();
        for (int b = 0; b < bands.size(); ++b)
            for (int p = 0; p < bands[b].puffs.size(); ++p)
                if (CloudField::shows(bands[b].puffs[p], mode)) out.append({b, p});
        return out;
    };
    EXPECT_EQ(selected(SkyMode::full).size(), 11);
    EXPECT_EQ(selected(SkyMode::calm),
              (QList<std::pair<int, int>>{{0, 0}, {0, 3}, {1, 1}, {2, 0}}));
    EXPECT_EQ(selected(SkyMode::ambient),
              (QList<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1}, {2, 0}, {2, 2}}));
    // A near puff on 2000 points: 1.2 times as large in ambient, opacity
    // 0.96 × 0.9; wider fields keep the size they have at 1100. At t = 0 it
    // waits right of the field (its left edge at 0.71 × 2.5 W − 0.75 W =
    // 1.025 W); 460 s later the band has moved 4400 points, wrapped the 5000
    // of its span and brought it in at 1450.
    const auto ambient = CloudField::placements(SkyMode::ambient, QSizeF(2000, 1000), 460);
    const auto near = std::find_if(ambient.begin(), ambient.end(),
                                   [](const auto& p) { return p.band == 2 && p.puff == 2; });
    ASSERT_NE(near, ambient.end());
    EXPECT_NEAR(near->rect.left(), 1450, 1e-6);
    EXPECT_NEAR(near->rect.width(), 0.52 * 1100 * 1.2, 1e-9);
    EXPECT_NEAR(near->rect.height(), 0.56 * 0.52 * 1100 * 1.2, 1e-9);
    EXPECT_NEAR(near->opacity, 0.96 * 0.9, 1e-12);
    EXPECT_TRUE(near->flipped);
}

TEST(CloudField, DriftAndWrap) {
    // The band repeats every span / speed seconds: far 350 s on 400 points.
    const double far = 300.0 / 105;
    const auto at = [](double t) {
        QList<double> farLefts;
        for (const auto& p : CloudField::placements(SkyMode::full, QSizeF(400, 300), t))
            if (p.band == 0) farLefts.append(p.rect.left());
        return farLefts;
    };
    const QList<double> start = at(0);
    const QList<double> again = at(1000.0 / far);
    ASSERT_EQ(start.size(), again.size());
    for (int i = 0; i < start.size(); ++i) EXPECT_NEAR(start[i], again[i], 1e-6);
    // After ten seconds the second far puff has moved by ten times its speed.
    const QList<double> moved = at(10);
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_NEAR(moved.first(), 10 + 10 * far, 1e-9);
    EXPECT_TRUE(CloudField::placements(SkyMode::full, QSizeF(0, 300), 0).isEmpty());
    // Sprites that did not load leave their puffs out.
    for (const auto& p : CloudField::placements(SkyMode::full, QSizeF(400, 300), 0, 3))
        EXPECT_LT(p.sprite, 3);
}

TEST(SkyClock, PausesAndSkipsLongGaps) {
    SkyClock clock;
    struct Step {
        double at;
        bool paused;
        double seconds;
    };
    const Step steps[] = {
        {100.0, false, 0},    // the first running frame
        {100.1, false, 0.1},  // advances by the gap
        {100.4, false, 0.1},  // 0.3 s: too long, skipped
        {100.5, false, 0.2},
        {100.6, true, 0.2},  // paused: stands still
        {105.0, true, 0.2},
        {105.1, false, 0.2},  // the first frame after a pause does not advance
        {105.15, false, 0.25},
        {105.0, false, 0.25},  // backwards: nothing
        {105.249, false, 0.25 + 0.249},
    };
    for (const auto& s : steps) EXPECT_NEAR(clock.seconds(s.at, s.paused), s.seconds, 1e-9) << s.at;
}

TEST(CloudTint, OvercastMatrix) {
    const auto identity = CloudTint::overcast(0);
    EXPECT_EQ(CloudTint::overcast(-1), identity);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(identity[r][c], r == c ? 1.0f : 0.0f);
    const auto full = CloudTint::overcast(1);
    EXPECT_EQ(CloudTint::overcast(7), full);
    const float expected[3][3] = {{1 - 0.631495f, 0.48276f, 0.048735f},
                                  {0.143505f, 1 - 0.29224f, 0.048735f},
                                  {0.143505f, 0.48276f, 1 - 0.726265f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(full[r][c], expected[r][c], 1e-6);
    // White becomes grey 0.9; red keeps a little of its colour.
    QImage pixels(2, 1, QImage::Format_ARGB32_Premultiplied);
    pixels.setPixel(0, 0, qRgba(255, 255, 255, 255));
    pixels.setPixel(1, 0, qRgba(255, 0, 0, 255));
    const QImage tinted = CloudTint::applied(pixels, full);
    const auto near = [](QRgb p, int r, int g, int b, int a) {
        return std::abs(qRed(p) - r) <= 1 && std::abs(qGreen(p) - g) <= 1 &&
               std::abs(qBlue(p) - b) <= 1 && qAlpha(p) == a;
    };
    EXPECT_TRUE(near(tinted.pixel(0, 0), 230, 230, 230, 255));
    EXPECT_TRUE(near(tinted.pixel(1, 0), 94, 37, 37, 255));
    // Half-transparent pixels stay premultiplied (grey 0.9 of 128).
    QImage half(1, 1, QImage::Format_ARGB32_Premultiplied);
    half.setPixel(0, 0, qRgba(128, 128, 128, 128));
    EXPECT_TRUE(near(CloudTint::applied(half, full).pixel(0, 0), 115, 115, 115, 128));
}
