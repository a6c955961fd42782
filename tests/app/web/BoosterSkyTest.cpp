// The booster page's sky pictures: the committed WebP files are in the
// program's resources, decode, and still show what the drawing code draws
// (a stale or swapped file fails); the cloud banks join their own edges, as
// the page repeats them sideways; and the built page holds all of them.
#include "boosterpage/BoosterPage.h"
#include "boosterpage/BoosterSky.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <webp/decode.h>

#include <cmath>

using namespace vesk;

namespace {

// The committed file of a name, decoded to straight RGBA; null when it is
// missing or does not decode.
QImage committed(const QString& name, qsizetype* bytes = nullptr) {
    QFile file(QStringLiteral(":/vesk/booster/sky/") + name + QStringLiteral(".webp"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    if (bytes) *bytes = data.size();
    int width = 0;
    int height = 0;
    uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(data.constData()),
                                   size_t(data.size()), &width, &height);
    if (!rgba) return {};
    QImage image(rgba, width, height, width * 4, QImage::Format_RGBA8888);
    const QImage copy = image.copy();
    WebPFree(rgba);
    return copy;
}

// The mean difference of two pictures of one size, in levels of 255, over
// opacity and the colour that opacity lets through.
double difference(const QImage& a, const QImage& b) {
    const QImage p = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        const uchar* s = p.constScanLine(y);
        const uchar* t = q.constScanLine(y);
        for (int i = 0; i < 4 * p.width(); ++i) sum += std::abs(int(s[i]) - int(t[i]));
    }
    return sum / (4.0 * p.width() * p.height());
}

// The mean difference of two columns of a picture, over all four bytes.
double columnStep(const QImage& image, int x1, int x2) {
    const QImage p = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    for (int y = 0; y < p.height(); ++y) {
        const uchar* line = p.constScanLine(y);
        for (int c = 0; c < 4; ++c) sum += std::abs(int(line[4 * x1 + c]) - int(line[4 * x2 + c]));
    }
    return sum / (4.0 * p.height());
}

const QList<QImage>& drawn() {
    static const QList<QImage> pictures = [] {
        QList<QImage> out;
        for (const QString& name : BoosterSky::names()) out.append(*BoosterSky::picture(name));
        return out;
    }();
    return pictures;
}

}  // namespace

TEST(BoosterSky, TheCommittedPicturesAreWhatIsDrawn) {
    const QStringList names = BoosterSky::names();
    ASSERT_EQ(names, (QStringList{"cloud-0", "cloud-1", "cloud-2", "cloud-3", "cloud-4", "aurora-0",
                                  "aurora-1"}));
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString() + ": after changing the drawing, run make booster-sky");
        qsizetype bytes = 0;
        const QImage file = committed(names[i], &bytes);
        ASSERT_FALSE(file.isNull());
        // The page carries them inline: each stays small.
        EXPECT_LT(bytes, 80 * 1024);
        ASSERT_EQ(file.size(), drawn()[i].size());
        // Lossy coding moves a level or two; another picture is far off.
        const double own = difference(file, drawn()[i]);
        EXPECT_LT(own, 1.5);
        for (qsizetype j = 0; j < names.size(); ++j)
            if (j != i && drawn()[j].size() == file.size()) {
                EXPECT_GT(difference(file, drawn()[j]), 4 * own + 2) << names[j].toStdString();
            }
    }
    EXPECT_FALSE(BoosterSky::picture(QStringLiteral("cloud-5")));
    EXPECT_FALSE(BoosterSky::picture(QStringLiteral("aurora")));
}

TEST(BoosterSky, CloudBanksJoinTheirOwnEdges) {
    for (int i = 0; i < 5; ++i) {
        const QImage& bank = drawn()[i];
        const int w = bank.width();
        // Neighbouring columns inside the bank, for scale.
        double inside = 0;
        for (int x = w / 8; x < w - w / 8; x += w / 8) inside += columnStep(bank, x, x + 1);
        inside /= 6;
        EXPECT_LT(columnStep(bank, w - 1, 0), 3 * inside + 0.5) << i;
        // A real bank: clear sky above the heaps, solid body below.
        EXPECT_EQ(qAlpha(bank.pixel(w / 2, 0)), 0) << i;
        EXPECT_GT(qAlpha(bank.pixel(w / 2, bank.height() - 1)), 240) << i;
    }
}

TEST(BoosterSky, ThePageCarriesEverySkyPicture) {
    const QString page = BoosterPage::page();
    for (const char* placeholder : {"__CLOUD0__", "__CLOUD1__", "__CLOUD2__", "__CLOUD3__",
                                    "__CLOUD4__", "__AURORA0__", "__AURORA1__"})
        EXPECT_FALSE(page.contains(QLatin1String(placeholder))) << placeholder;
    EXPECT_EQ(page.count(QStringLiteral("data:image/webp;base64,")), 7);
}

TEST(BoosterSky, AnEmptyOrMissingPictureLeavesItsPlaceholder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sky")));
    write(QStringLiteral("booster.html"), "<p>__CLOUD0__|__CLOUD1__|__CLOUD2__|__CLOUD1__</p>");
    write(QStringLiteral("sky/cloud-0.webp"), "");
    write(QStringLiteral("sky/cloud-1.webp"), "RIFF");
    const QString page = BoosterPage::build(dir.path());
    EXPECT_EQ(page, QStringLiteral("<p>__CLOUD0__|data:image/webp;base64,UklGRg==|__CLOUD2__|"
                                   "data:image/webp;base64,UklGRg==</p>"));
}
