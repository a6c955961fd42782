// The tray item's glyph: its look and tooltip per phase, and the mark in
// every square the tray is given.
#include "tray/StatusGlyph.h"

#include "TestSupport.h"

#include <QIcon>

using namespace vesk;
using Kind = ConnectionModel::PhaseKind;

TEST(StatusGlyph, DimmedLookAndTooltipPerPhase) {
    const struct {
        Kind phase;
        bool dimmed;
        const char* tip;
    } cases[] = {
        {Kind::on, false, "Vesk — подключено"},
        {Kind::approving, false, "Vesk — связь выключена"},
        {Kind::starting, false, "Vesk — связь выключена"},
        {Kind::off, true, "Vesk — связь выключена"},
        {Kind::noSetup, true, "Vesk — связь выключена"},
        {Kind::failed, true, "Vesk — не подключилось"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusGlyph::dimmed(c.phase), c.dimmed) << int(c.phase);
        EXPECT_EQ(StatusGlyph::toolTip(c.phase), QString::fromUtf8(c.tip)) << int(c.phase);
    }
}

// Every picture the tray is given is a square of its own size, in pixels
// (no device pixel ratio: a picture marked 2x was put into the status item
// protocol's square at half its size), the largest one too.
TEST(StatusGlyph, TheTrayGetsSquarePicturesInPixels) {
    const QIcon icon = StatusGlyph::icon({true, false});
    ASSERT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(22, 22), QSize(24, 24),
                                                   QSize(32, 32), QSize(44, 44), QSize(48, 48)}));
    for (const QSize& size : icon.availableSizes()) EXPECT_EQ(icon.pixmap(size, 1.0).size(), size);
    EXPECT_TRUE(StatusGlyph::drawSquare(0, Qt::white).isNull());
}

namespace {

// The runs of ink (alpha half or more) along row `y` of `image`, as
// [first, last] columns.
QList<std::pair<int, int>> inkRuns(const QImage& image, int y, int fromX = 0, int toX = -1) {
    if (toX < 0) toX = image.width() - 1;
    QList<std::pair<int, int>> runs;
    for (int x = fromX; x <= toX; ++x) {
        if (qAlpha(image.pixel(x, y)) < 128) continue;
        if (!runs.isEmpty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.append({x, x});
    }
    return runs;
}

}  // namespace

// In every slot a tray gives (16, 22 and 24 points, at 1x and 2x) the
// picture is the mark: a V across the slot's height and width, open at the
// top, its arms meeting in one stroke at the bottom, and a round dot of its
// own in the upper right corner, over the right arm and apart from it.
TEST(StatusGlyph, TheMarkInEverySlot) {
    for (const int side : StatusGlyph::traySides) {
        const QImage image = StatusGlyph::drawSquare(side, Qt::white);
        ASSERT_EQ(image.size(), QSize(side, side));
        const StatusGlyph::Mark m = StatusGlyph::mark(side, 0);
        const int dotLeft = int(std::floor(m.dotCentre.x() - m.dotDiameter / 2));
        // The V alone, left of the dot: two arms near the top (where the
        // right one, under the dot, begins)...
        const int upper = int(std::ceil(m.rightTop.y())) + 1;
        EXPECT_EQ(inkRuns(image, upper, 0, dotLeft - 1).size(), 2) << side << ": two arms";
        // ...one stroke near the bottom, under the arms' middle...
        const int lower = side - 1 - int(std::ceil(m.stroke / 2));
        const auto bottomRuns = inkRuns(image, lower);
        ASSERT_EQ(bottomRuns.size(), 1) << side << ": the arms meet";
        const auto [armsLeft, armsRight] =
            std::pair{inkRuns(image, upper).front().first,
                      inkRuns(image, upper, 0, dotLeft - 1).back().second};
        const double middle = (bottomRuns.front().first + bottomRuns.front().second) / 2.0;
        EXPECT_NEAR(middle, (armsLeft + armsRight) / 2.0, 1.0) << side;
        // ...and lines two pixels thick or more.
        EXPECT_GE(m.stroke, 2) << side;
        EXPECT_GE(bottomRuns.front().second - bottomRuns.front().first + 1, 2) << side;
        // The V spans the height and nearly all the width the dot leaves.
        int top = side, bottom = -1, left = side;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (qAlpha(image.pixel(x, y)) >= 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                }
        EXPECT_LE(top, 1) << side;
        EXPECT_GE(bottom, side - 2) << side;
        EXPECT_LE(left, 1) << side;
        // The dot: a blob in the upper right corner, wider than the line,
        // with clear pixels between it and the V on its row.
        const int dotRow = int(std::lround(m.dotCentre.y()));
        const auto dotRowRuns = inkRuns(image, dotRow);
        ASSERT_GE(dotRowRuns.size(), 2) << side << ": the dot stands apart";
        EXPECT_GE(dotRowRuns.back().second, side - 2) << side << ": at the right edge";
        EXPECT_GT(m.dotDiameter, m.stroke) << side;
        EXPECT_LE(m.dotCentre.y(), side / 4.0) << side << ": in the upper part";
        // The halo, when drawn, rings everything inside the square, a pixel
        // in 16 of its side.
        EXPECT_EQ(StatusGlyph::haloOf(side), side < 32 ? 1 : side / 16) << side;
        const QImage ringed = StatusGlyph::drawSquare(side, Qt::white, Qt::black);
        for (int i = 0; i < side; ++i)
            for (const QPoint edge :
                 {QPoint(i, 0), QPoint(0, i), QPoint(side - 1, i), QPoint(i, side - 1)})
                EXPECT_NE(ringed.pixel(edge), qRgba(255, 255, 255, 255))
                    << side << " at " << edge.x() << "," << edge.y();
    }
}
