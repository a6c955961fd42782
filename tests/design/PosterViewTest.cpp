/*
 * Checks the poster tile: the letter and sizes it derives from title and width, the symbol and
 * colour of each kind, and the blurred backdrop made from a picture. The first tests call pure
 * functions with tables of inputs. The backdrop tests build small images in memory and look at
 * single pixels, with tolerances where blurring or rounding can shift a value.
 */
#include "TestSupport.h"

#include "cards/PosterBackdrop.h"
#include "cards/PosterView.h"
#include "cards/SkyKind.h"

#include <QPainter>

using namespace quelt::design;
using namespace Qt::StringLiterals;

// The search skips everything up to the first letter or digit, then takes that whole character
// with its combining marks and upper-cases it. The result can therefore be longer than one code
// unit. A title without letters or digits gives a bullet, so the tile is never blank.
TEST(PosterView, TheInitialIsTheFirstLetterOrDigitUpperCased) {
    const std::pair<QString, QString> cases[] = {
        {u"«Дюна»"_s, u"Д"_s},           // a quotation mark first
        {u"...и снова"_s, u"И"_s},       // punctuation, then a lowercase Cyrillic letter
        {u"\U0001F600 Смех"_s, u"С"_s},  // an emoji first
        {u"1917"_s, u"1"_s},
        {u"ßeta"_s, u"SS"_s},              // upper case may grow
        {u"e\u0301cole"_s, u"E\u0301"_s},  // the accent stays with its letter
        {u"ǆungla"_s, u"Ǆ"_s},
        {QString(), u"•"_s},
        {u"!?#$%"_s, u"•"_s},
        {u"   "_s, u"•"_s},
    };
    for (const auto& [title, initial] : cases)
        EXPECT_EQ(PosterView::initial(title), initial) << title.toStdString();
}

// Each size is a share of the width (0.46, 0.12 and 0.06) with a floor. At width 20 the shares
// 9.2, 2.4 and 1.2 all fall below 14, 4 and 2. At 100 / 3 blur and shadow just meet their floors,
// while the letter is already above its own.
TEST(PosterView, SizesFollowTheWidthAboveTheirFloors) {
    struct Case {
        double width;
        double letter, blur, shadow;
    };
    const Case cases[] = {
        {20, 14, 4, 2},       {100, 46, 12, 6},
        {60, 27.6, 7.2, 3.6}, {100.0 / 3, 15.333333333333334, 4, 2},
        {0, 14, 4, 2},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PosterView::letterSize(c.width), c.letter) << c.width;
        EXPECT_DOUBLE_EQ(PosterView::backdropBlur(c.width), c.blur) << c.width;
        EXPECT_DOUBLE_EQ(PosterView::shadowRadius(c.width), c.shadow) << c.width;
    }
}

// A scale below 1 counts as 1: 0.5 gives 1 and not 2, and 0 never becomes a divisor.
TEST(PosterView, TheBorderIsOneDevicePixel) {
    const std::pair<double, double> cases[] = {{1, 1}, {2, 0.5}, {3, 1.0 / 3}, {0.5, 1}, {0, 1}};
    for (const auto& [scale, width] : cases)
        EXPECT_DOUBLE_EQ(PosterView::hairline(scale), width) << scale;
}

TEST(SkyKind, RawValuesSymbolsAndColours) {
    const SkyPalette& palette = SkyPalette::dark();
    struct Case {
        SkyKind kind;
        const char* raw;
        const char* symbol;
        SkyColor color;
    };
    const Case cases[] = {
        {SkyKind::anime, "anime", "sparkles", palette.kindAnime},
        {SkyKind::show, "show", "tv", palette.kindShow},
        {SkyKind::movie, "movie", "film", palette.kindMovie},
        {SkyKind::game, "game", "gamecontroller", palette.kindGame},
        {SkyKind::other, "other", "circle.grid.2x2", palette.ink3},
    };
    // This has to stop the test on a mismatch, because the loop indexes both lists with the same
    // i. The order of allCases is checked too.
    ASSERT_EQ(std::size(cases), SkyKinds::allCases.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(SkyKinds::allCases[i], c.kind);
        EXPECT_EQ(quelt::rawValue(c.kind), QLatin1String(c.raw));
        EXPECT_EQ(quelt::fromRawValue<SkyKind>(QLatin1String(c.raw)), c.kind);
        EXPECT_EQ(SkyKinds::symbol(c.kind), QLatin1String(c.symbol));
        EXPECT_EQ(SkyKinds::color(c.kind, palette), c.color);
    }
    // Parsing is exact: other case, extra spaces and symbol names such as "film" are rejected with
    // nullopt.
    for (const char* other : {"Anime", "MOVIE", "", " game", "film"})
        EXPECT_EQ(quelt::fromRawValue<SkyKind>(QLatin1String(other)), std::nullopt) << other;
}

TEST(PosterBackdrop, SaturationMovesColoursAwayFromTheirGreyOnly) {
    QImage image(3, 1, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(128, 128, 128, 255));  // grey stays grey
    image.setPixel(1, 0, qRgba(200, 100, 50, 255));
    image.setPixel(2, 0, qRgba(100, 50, 25, 128));  // half covered: never above its alpha
    PosterBackdrop::saturate(image, 1.1);
    EXPECT_EQ(image.pixel(0, 0), qRgba(128, 128, 128, 255));
    // The pixel's grey lies between its channels, so more saturation pushes red above 200 and blue
    // below 50.
    const QRgb warm = image.pixel(1, 0);
    EXPECT_GT(qRed(warm), 200);
    EXPECT_LT(qBlue(warm), 50);
    const QRgb half = image.pixel(2, 0);
    // For this format pixel() returns the stored premultiplied values, so the limit for red is the
    // alpha of 128 and not 255.
    EXPECT_LE(qRed(half), 128);
    EXPECT_EQ(qAlpha(half), 128);
}

TEST(PosterBackdrop, TheBackdropFillsThePosterAndFadesOnlyAtItsEdges) {
    QImage picture(160, 90, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 90, 200));
    const QImage backdrop = PosterBackdrop::render(picture, QSizeF(60, 90), 2);
    ASSERT_FALSE(backdrop.isNull());
    // The image is larger than the poster by its pixel ratio: 60 by 90 at scale 2 is about 120 by
    // 180 pixels.
    EXPECT_NEAR(backdrop.width() / backdrop.devicePixelRatio(), 60, 1);
    EXPECT_NEAR(backdrop.height() / backdrop.devicePixelRatio(), 90, 1);
    // A uniform picture stays that colour in the middle (a little more saturated).
    const QColor middle = backdrop.pixelColor(backdrop.width() / 2, backdrop.height() / 2);
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_NEAR(middle.blue(), 200, 12);
    EXPECT_LT(middle.red(), 40);
    // A null picture or an empty target size gives a null image.
    EXPECT_TRUE(PosterBackdrop::render(QImage(), QSizeF(60, 90), 2).isNull());
    EXPECT_TRUE(PosterBackdrop::render(picture, QSizeF(0, 90), 2).isNull());
}

// Resource URLs turn into Qt's ":" paths. Remote and empty URLs give an empty path, so nothing is
// fetched.
TEST(PosterBackdrop, ReadsOnlyLocalPictures) {
    EXPECT_EQ(PosterBackdrop::localPath(QUrl(u"file:///tmp/a.png"_s)), u"/tmp/a.png"_s);
    EXPECT_EQ(PosterBackdrop::localPath(QUrl(u"qrc:/posters/a.png"_s)), u":/posters/a.png"_s);
    EXPECT_EQ(PosterBackdrop::localPath(QUrl(u"https://example.test/a.png"_s)), QString());
    EXPECT_EQ(PosterBackdrop::localPath(QUrl()), QString());
}
