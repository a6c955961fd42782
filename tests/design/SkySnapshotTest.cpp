/*
 * Checks the sky as still pictures: the theme and colours of the states, the layers painted over a
 * gradient, and the bitmaps those layers are made from. The layer tests call paint() directly on a
 * black gradient, mostly with white sprites, so the grey value of a pixel tells how strongly
 * something was drawn there. The tests of complete pictures go through the asynchronous image(),
 * block until it is done, and compare the result with a paint() that was given no bitmaps. The
 * last tests hold the loaded and the committed bitmaps against what the artwork code produces.
 */
#include "sky/SkyArt.h"
#include "sky/SkyArtwork.h"
#include "sky/SkySnapshot.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace quelt;
using namespace quelt::design;

namespace {

// Blocks until the picture is ready, so that an asynchronous result can be compared like a plain
// value.
QImage wait(QFuture<QImage> future) {
    future.waitForFinished();
    return future.result();
}

// Five opaque white sprites, 100 by 56.
QList<QImage> whiteSprites(int count = 5) {
    QImage sprite(100, 56, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::white);
    return QList<QImage>(count, sprite);
}

// Three equal colours make the gradient flat whatever its stops are, which leaves the cloud
// strength as the one thing a test varies.
SkyGradient blackSky(double clouds) {
    const SkyColor black = SkyColor::black(1);
    return {{black, black, black}, {0, 0.62, 1}, clouds, false};
}

}  // namespace

TEST(SkySnapshot, ThemesAndColours) {
    EXPECT_EQ(SkySnapshot::theme(SkyState::day), SkyTheme::light);
    EXPECT_EQ(SkySnapshot::theme(SkyState::overcast), SkyTheme::light);
    for (const SkyState s : {SkyState::night, SkyState::dawn, SkyState::aurora})
        EXPECT_EQ(SkySnapshot::theme(s), SkyTheme::dark);
    // Overcast has the same colours in both themes, so the comparison holds against the light and
    // the dark gradient alike.
    EXPECT_EQ(SkySnapshot::colors(SkyState::overcast),
              SkyStates::gradient(SkyState::overcast, SkyTheme::light).colors);
    EXPECT_EQ(SkySnapshot::colors(SkyState::overcast),
              SkyStates::gradient(SkyState::overcast, SkyTheme::dark).colors);
}

TEST(SkySnapshot, SpritesAtTheDawnStrength) {
    // White sprites on black: each spot shows at its alpha × 0.92.
    const QImage picture =
        SkySnapshot::paint(blackSky(0.92), QImage(), whiteSprites(), false, QSizeF(1000, 1000), 1);
    ASSERT_EQ(picture.size(), QSize(1000, 1000));
    struct Spot {
        QPoint at;
        double opacity;
    };
    // The opacities already contain the 0.92: 0.55, 0.62 and 0.34 times it give 0.506, 0.5704 and
    // 0.3128. The first spot should therefore read about 255 × 0.506 = 129.
    for (const Spot& spot :
         {Spot{{200, 50}, 0.506}, Spot{{800, 50}, 0.5704}, Spot{{600, 800}, 0.3128}})
        EXPECT_NEAR(qGray(picture.pixel(spot.at)), 255 * spot.opacity, 1.5) << spot.opacity;
    // Between the spots the sky is untouched.
    EXPECT_EQ(qGray(picture.pixel(545, 400)), 0);
}

// A short list draws nothing at all, rather than the sprites it has. The strength is 1 here, so a
// black pixel can't come from clouds that were merely faint.
TEST(SkySnapshot, FewerThanFiveSpritesDrawNoClouds) {
    const QImage picture =
        SkySnapshot::paint(blackSky(1), QImage(), whiteSprites(4), false, QSizeF(400, 400), 1);
    for (const QPoint p : {QPoint(80, 20), QPoint(320, 20), QPoint(240, 350)})
        EXPECT_EQ(qGray(picture.pixel(p)), 0);
}

TEST(SkySnapshot, GlowRisesFromTheBottomCentre) {
    // No sprites and no cloud strength: what is seen on the black comes from the glow flag alone.
    const QImage picture = SkySnapshot::paint(blackSky(0), QImage(), {}, true, QSizeF(400, 400), 1);
    EXPECT_GT(qRed(picture.pixel(200, 399)), qRed(picture.pixel(200, 200)));
    EXPECT_GT(qRed(picture.pixel(200, 200)), qRed(picture.pixel(5, 5)));
    // More red than blue: the glow is warm, not just a lighter patch.
    EXPECT_GT(qRed(picture.pixel(200, 399)), qBlue(picture.pixel(200, 399)));
}

TEST(SkySnapshot, NoPictureForNoSize) {
    EXPECT_TRUE(SkySnapshot::paint(blackSky(0), QImage(), {}, false, QSizeF(0, 400), 3).isNull());
    // 400 × 0.001 is 0.4 of a pixel a side, so a valid size can still end in a null picture when
    // the scale is tiny.
    EXPECT_TRUE(
        SkySnapshot::paint(blackSky(0), QImage(), {}, false, QSizeF(400, 400), 0.001).isNull());
    // The asynchronous path must also finish with a null picture; a future left pending would hang
    // the test in wait().
    EXPECT_TRUE(wait(SkySnapshot::image(SkyState::day, QSizeF(0, 844), 3)).isNull());
}

TEST(SkySnapshot, NightAtPhoneSize) {
    // Switches the standard paths to Qt's test locations, so it has to come before image(), which
    // might otherwise use the user's own directories.
    QStandardPaths::setTestModeEnabled(true);
    const QImage night = wait(SkySnapshot::image(SkyState::night, QSizeF(390, 844), 3));
    // Points times scale: 390 × 3 = 1170 and 844 × 3 = 2532.
    ASSERT_EQ(night.size(), QSize(1170, 2532));
    // The top of the night gradient, with stars added somewhere in the band.
    const QColor top = night.pixelColor(5, 0);
    EXPECT_NEAR(top.red(), 6, 3);
    EXPECT_NEAR(top.blue(), 34, 3);
    // Same gradient, size and scale, but without bitmaps; a difference between the two can't come
    // from the background colours.
    const QImage plain = SkySnapshot::paint(SkyStates::gradient(SkyState::night, SkyTheme::dark),
                                            QImage(), {}, false, QSizeF(390, 844), 3);
    EXPECT_NE(night, plain);
}

TEST(SkySnapshot, DayHasTheCommittedClouds) {
    const QImage day = wait(SkySnapshot::image(SkyState::day, QSizeF(300, 500), 2));
    const QImage bare = SkySnapshot::paint(SkyStates::gradient(SkyState::day, SkyTheme::light),
                                           QImage(), {}, false, QSizeF(300, 500), 2);
    ASSERT_EQ(day.size(), QSize(600, 1000));
    EXPECT_NE(day, bare);
}

TEST(SkyArt, LoadsOncePerListAndRetriesIncompleteLists) {
    const auto load = [](const QStringList& names) {
        auto future = SkyArt::images(names);
        future.waitForFinished();
        return future.result();
    };
    // The counter runs on through the whole process, so the test works with differences and not
    // with absolute values.
    const int before = SkyArt::decodings();
    const QList<QImage> curtains = load(SkyArt::auroraNames());
    ASSERT_EQ(curtains.size(), 2);
    EXPECT_EQ(load(SkyArt::auroraNames()), curtains);
    const int afterCurtains = SkyArt::decodings();
    // At most one, not exactly one: the list may have been loaded earlier in the same process. One
    // load counts once, although it yields two pictures.
    EXPECT_LE(afterCurtains - before, 1);
    const QStringList withMissing{QStringLiteral("sky-cloud-1"),
                                  QStringLiteral("sky-cloud-missing"),
                                  QStringLiteral("sky-cloud-3")};
    const QList<QImage> partial = load(withMissing);
    // A missing name is left out and the others close up in order, so an index into the result no
    // longer matches the index of the name.
    ASSERT_EQ(partial.size(), 2);
    EXPECT_EQ(partial[0], load({QStringLiteral("sky-cloud-1")})[0]);
    load(withMissing);
    // Three loads, three decodings: the incomplete list, the list with the single name, and the
    // incomplete list again, because a result with gaps is not kept.
    EXPECT_EQ(SkyArt::decodings() - afterCurtains, 3);
}

TEST(SkyArtwork, TheToolMakesTheCommittedPictures) {
    const QStringList names = SkyArtwork::names();
    ASSERT_EQ(names.size(), 12);
    for (const QString& name : names) {
        QFile committed(
            QDir(QString::fromLatin1(SkyArt::folder)).filePath(name + QStringLiteral(".png")));
        ASSERT_TRUE(committed.open(QIODevice::ReadOnly)) << name.toStdString();
        const auto picture = SkyArtwork::picture(name);
        ASSERT_TRUE(picture) << name.toStdString();
        // Compares the encoded files byte for byte, so a change in the PNG encoding fails just
        // like a change in the pixels. The plain comparison inside EXPECT_TRUE keeps the bytes out
        // of the failure message.
        EXPECT_TRUE(SkyArtwork::png(*picture) == committed.readAll())
            << name.toStdString() << ": run sky-artwork";
    }
    // An unknown name gives an empty optional, which callers must check before dereferencing.
    EXPECT_FALSE(SkyArtwork::picture(QStringLiteral("sky-cloud-5")));
}

TEST(SkyArtwork, DawnTwinsShareTheirSpritesShape) {
    for (int i = 0; i < 5; ++i) {
        const QImage plain = *SkyArtwork::picture(SkyArt::cloudNames()[i]);
        const QImage dawn = *SkyArtwork::picture(SkyArt::dawnCloudNames()[i]);
        ASSERT_EQ(plain.size(), dawn.size());
        EXPECT_EQ(plain.size(), QSize(480, 269));
        bool sameAlpha = true;
        // Samples every seventh pixel both ways, 69 × 39 points of a 480 × 269 sprite, and stops
        // at the first mismatch, so a wrong sprite reports one failure instead of thousands.
        for (int y = 0; y < plain.height() && sameAlpha; y += 7)
            for (int x = 0; x < plain.width(); x += 7)
                sameAlpha = sameAlpha && qAlpha(plain.pixel(x, y)) == qAlpha(dawn.pixel(x, y));
        EXPECT_TRUE(sameAlpha) << i;
        // Clear edges, a solid body.
        EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0);
        EXPECT_GT(qAlpha(plain.pixel(240, 180)), 200) << i;
    }
}
