/*
 * Checks the painted night sky and the cache that keeps its pictures. The painter's tests pin
 * sizes, noise values and star counts to fixed numbers, because a stored picture can replace a new
 * painting only if the same input gives the same pixels. The cache answers a request from its
 * single slot in memory, then from a PNG file named after the key, and paints only when both miss.
 * Most cache tests count the paintings to tell which of the three answered. The last test starts
 * this program again to see what happens to a painting when the process ends.
 */
#include "sky/Starfield.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFutureSynchronizer>
#include <QImageReader>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>

#include <atomic>

using namespace quelt::design;

namespace {

// Blocks until the request is answered, so a painting counter read afterwards already includes
// that request.
QImage wait(QFuture<QImage> future) {
    future.waitForFinished();
    return future.result();
}

// A cache in a fresh folder whose painter counts its paintings; `gate`, when
// given, holds every painting until released.
struct Fixture {
    // Declared before the cache and so destroyed after it: the folder, the counter and the gate
    // still exist while the cache is being torn down.
    QTemporaryDir folder;
    // Atomic because the painter may run on another thread than the test that reads the count.
    std::atomic<int> paintings{0};
    // Has to be set before the first request, since the painter reads it without a lock.
    QSemaphore* gate = nullptr;
    // The painter captures the fixture's address, so a fixture has to stay where it was built.
    StarfieldCache cache{folder.path(), [this](QSizeF points, double scale) {
                             ++paintings;
                             if (gate) gate->acquire();
                             return Starfield::paint(points, scale);
                         }};
};

}  // namespace

TEST(Starfield, GeometryKeyAndFileName) {
    struct Case {
        QSizeF points;
        double scale;
        std::optional<Starfield::Geometry> geometry;
        const char* key;
    };
    // A geometry holds the bitmap's size in pixels, the drawing units per point and the drawing
    // area in those units. At scale 3 the bitmap is 390 * 3 = 1170 wide while the units stay at 2,
    // giving 780. In the fractional case 390.4 * 2.004 = 782.4 rounds to 782 and 390.4 * 2 = 780.8
    // to 781. The key has rounded points and the scale in hundredths.
    const Case cases[] = {
        {{390, 844}, 3, Starfield::Geometry{1170, 2532, 2, 780, 1688}, "390x844@300"},
        {{1440, 900}, 1, Starfield::Geometry{1440, 900, 1, 1440, 900}, "1440x900@100"},
        // Scale below one: the bitmap shrinks, the drawing area stays at one
        // unit a point.
        {{400, 300}, 0.5, Starfield::Geometry{200, 150, 1, 400, 300}, "400x300@50"},
        {{390.4, 844.4}, 2.004, Starfield::Geometry{782, 1692, 2, 781, 1689}, "390x844@200"},
        {{0, 844}, 3, std::nullopt, nullptr},
        {{-10, 844}, 3, std::nullopt, nullptr},
        {{390, 844}, 0, std::nullopt, nullptr},
        {{0.1, 0.1}, 1, std::nullopt, nullptr},
        {{std::nan(""), 844}, 3, std::nullopt, nullptr},
        {{390, 844}, std::numeric_limits<double>::infinity(), std::nullopt, nullptr},
        {{6000, 900}, 3, std::nullopt, nullptr},  // an edge over 16384 px
        {{1e300, 1e300}, 1, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Starfield::geometry(c.points, c.scale), c.geometry)
            << c.points.width() << "x" << c.points.height();
        EXPECT_EQ(Starfield::key(c.points, c.scale),
                  c.key ? std::optional(QString::fromLatin1(c.key)) : std::nullopt);
    }
    EXPECT_EQ(Starfield::fileName(QStringLiteral("390x844@300")),
              QStringLiteral("sky-stars-v1-390x844@300.png"));
}

TEST(Starfield, GeneratorNoiseAndBand) {
    // Values from an independent implementation of the same formulas.
    Starfield::Random random{7};
    // Each call advances the generator, so these three values hold only in this order from seed 7.
    EXPECT_DOUBLE_EQ(random.next(), 0.011704753153026104);
    EXPECT_DOUBLE_EQ(random.next(), 0.06195825757458806);
    EXPECT_DOUBLE_EQ(random.next(), 0.97690763277933);
    struct NoiseCase {
        std::uint32_t seed;
        double x, y, value;
    };
    const NoiseCase noise[] = {
        {2445500261u, 0, 0, 0.3887861006728471},
        {2445500261u, 1.5, 2.25, 0.5539476294211562},
        {4233599939u, -3.7, 10.1, 0.35496344014058917},
        {1u, 123.456, -78.9, 0.37641338835058435},
    };
    for (const auto& c : noise)
        EXPECT_NEAR(Starfield::Noise{c.seed}.value(c.x, c.y), c.value, 1e-12) << c.x;
    EXPECT_NEAR(Starfield::fbm(3041533487u, 3.5, 7.25, 4), 0.48325802423399244, 1e-12);
    EXPECT_NEAR(Starfield::bandDistance(0.3, 0.4, 1.6), 0.24298478396222867, 1e-12);
    EXPECT_NEAR(Starfield::bandDistance(0, 0.95, 1), 0.05723120030283928, 1e-12);
    EXPECT_NEAR(Starfield::bandDistance(1, 0, 1), 0.03657952248821351, 1e-12);
}

TEST(Starfield, CountsOfAPainting) {
    struct Case {
        QSizeF points;
        double scale;
        Starfield::Counts counts;
    };
    const Case cases[] = {
        {{1440, 900}, 1, {388, 2722, 1146, 451, 16}},
        {{390, 844}, 3, {159, 691, 354, 138, 10}},
        // Nothing but the band.
        {{10, 10}, 1, {0, 0, 0, 0, 0}},
        // Attempts stop at 5200; flares at 8 + 25.
        {{2000, 2000}, 1, {1314, 5200, 2297, 946, 33}},
    };
    for (const auto& c : cases) {
        Starfield::Counts counts;
        // The optional third argument receives the counts of what was painted. They shift when the
        // order or number of random draws changes, even if the picture looks much the same.
        const QImage picture = Starfield::paint(c.points, c.scale, &counts);
        EXPECT_FALSE(picture.isNull());
        EXPECT_EQ(counts, c.counts) << c.points.width() << "x" << c.points.height();
    }
}

TEST(Starfield, PaintsTheSamePictureTwice) {
    const QImage first = Starfield::paint({1440, 900}, 1);
    const QImage second = Starfield::paint({1440, 900}, 1);
    ASSERT_EQ(first.size(), QSize(1440, 900));
    EXPECT_EQ(first, second);
    // Transparent where nothing is drawn (the top left corner lies far from
    // the band), and the band itself shows.
    EXPECT_EQ(qAlpha(first.pixel(2, 2)), 0);
    // The middle of the 1440 by 900 picture, where the band passes.
    EXPECT_GT(qAlpha(first.pixel(720, 450)), 0);
}

TEST(Starfield, AVeryWideViewHasTheShortestRaster) {
    // The raster is 360 wide and follows the view's proportions, so 4000 by 100 would be only 9
    // high; it is raised to 110. For 390 by 844 the height is 360 * 844 / 390 = 779.
    EXPECT_EQ(Starfield::milkyWay(4000, 100).height(), 110);
    EXPECT_EQ(Starfield::milkyWay(390, 844).size(), QSize(360, 779));
    EXPECT_TRUE(Starfield::milkyWay(0, 100).isNull());
}

TEST(Starfield, NoPictureForNoSize) {
    EXPECT_TRUE(Starfield::paint({0, 100}, 2).isNull());
    // 100 points at scale 0.001 are 0.1 pixel, which rounds to an empty bitmap.
    EXPECT_TRUE(Starfield::paint({100, 100}, 0.001).isNull());
    Fixture f;
    EXPECT_TRUE(wait(f.cache.image({0, 100}, 2)).isNull());
    // The cache turns such a size away before it calls the painter, and leaves no file behind.
    EXPECT_EQ(f.paintings, 0);
    EXPECT_TRUE(QDir(f.folder.path()).isEmpty());
}

TEST(StarfieldCache, ConcurrentRequestsForOneKeyPaintOnce) {
    Fixture f;
    QSemaphore gate;
    // Holds the first painting open until all seven requests are in. Without the gate it could
    // finish early, and the later requests would not meet a running task.
    f.gate = &gate;
    QList<QFuture<QImage>> futures;
    for (int i = 0; i < 6; ++i) futures << f.cache.image({390, 844}, 3);
    // Sizes that round to the same key share the task.
    futures << f.cache.image({390.2, 843.8}, 3.001);
    // More permits than requests: if the cache painted more than once, the extra paintings would
    // run through and fail the count below, not hang the test.
    gate.release(10);
    QImage first;
    for (auto& future : futures) {
        const QImage picture = wait(future);
        ASSERT_FALSE(picture.isNull());
        if (first.isNull()) first = picture;
        EXPECT_EQ(picture, first);
    }
    EXPECT_EQ(f.paintings, 1);
    // The shared task paints with the sizes of the first request. The last request alone would be
    // 390.2 * 3.001 = 1171 pixels wide after rounding.
    EXPECT_EQ(first.size(), QSize(1170, 2532));
    EXPECT_TRUE(QFile::exists(f.folder.filePath(QStringLiteral("sky-stars-v1-390x844@300.png"))));
}

TEST(StarfieldCache, AReplacedSlotReadsTheFileBack) {
    Fixture f;
    const QImage first = wait(f.cache.image({320, 240}, 2));
    EXPECT_EQ(f.paintings, 1);
    // Same key again: the slot answers.
    EXPECT_EQ(wait(f.cache.image({320, 240}, 2)), first);
    EXPECT_EQ(f.paintings, 1);
    // Another size replaces the slot; the first comes back from its file.
    wait(f.cache.image({200, 100}, 1));
    EXPECT_EQ(f.paintings, 2);
    // Equality here also shows that storing as PNG and reading back keeps the pixels as they were
    // painted.
    EXPECT_EQ(wait(f.cache.image({320, 240}, 2)), first);
    EXPECT_EQ(f.paintings, 2);
    // A later launch (a new cache over the same folder) reads it too.
    StarfieldCache later(f.folder.path(), [](QSizeF, double) -> QImage {
        ADD_FAILURE() << "painted although the file exists";
        return {};
    });
    EXPECT_EQ(wait(later.image({320, 240}, 2)), first);
}

TEST(StarfieldCache, AGarbageOrForeignFileIsRepainted) {
    struct Case {
        const char* what;
        std::function<QByteArray()> content;
    };
    const Case cases[] = {
        {"garbage", [] { return QByteArrayLiteral("not a picture at all"); }},
        {"empty", [] { return QByteArray(); }},
        {"a PNG of another size",
         [] {
             // This one decodes without error, so only the comparison with the expected 640 by 480
             // can reject it.
             QImage other(16, 16, QImage::Format_ARGB32);
             other.fill(Qt::red);
             QByteArray bytes;
             QBuffer buffer(&bytes);
             buffer.open(QIODevice::WriteOnly);
             other.save(&buffer, "png");
             return bytes;
         }},
    };
    const QImage expected = Starfield::paint({320, 240}, 2);
    for (const auto& c : cases) {
        Fixture f;
        // The bad file has to lie under the exact name the cache looks up, and before the first
        // request, or the cache would simply miss.
        const QString path = f.folder.filePath(Starfield::fileName(QStringLiteral("320x240@200")));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content());
        // Closing flushes the bytes to disk before the cache reads them.
        file.close();
        EXPECT_EQ(wait(f.cache.image({320, 240}, 2)), expected) << c.what;
        EXPECT_EQ(f.paintings, 1) << c.what;
        // The file was written again and now reads back.
        EXPECT_EQ(f.cache.readCache(QStringLiteral("320x240@200"), QSize(640, 480)), expected)
            << c.what;
    }
}

TEST(StarfieldCache, WithoutAFolderEveryMissPaints) {
    std::atomic<int> paintings{0};
    StarfieldCache cache(std::nullopt, [&](QSizeF points, double scale) {
        ++paintings;
        return Starfield::paint(points, scale);
    });
    wait(cache.image({100, 100}, 1));
    wait(cache.image({120, 100}, 1));
    wait(cache.image({100, 100}, 1));
    // The third request repeats the first, but the second has taken the only slot and there is no
    // file to fall back on, so it paints again.
    EXPECT_EQ(paintings, 3);
}

TEST(StarfieldCache, ANoPictureResultStaysInTheSlot) {
    std::atomic<int> paintings{0};
    QTemporaryDir folder;
    StarfieldCache cache(folder.path(), [&](QSizeF, double) {
        ++paintings;
        return QImage();
    });
    EXPECT_TRUE(wait(cache.image({100, 100}, 1)).isNull());
    // A null picture is an answer too: the slot remembers it, so a failing size is not painted
    // again on each request. It is not written to disk.
    EXPECT_TRUE(wait(cache.image({100, 100}, 1)).isNull());
    EXPECT_EQ(paintings, 1);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// The program can end while the shared cache is still making a picture (the
// first start on a large screen, closed at once): it ends cleanly, and the
// picture it was making is stored whole. The test runs itself again as that
// program: asked, the picture is left to the program's end.
TEST(StarfieldCache, TheProgramEndsCleanlyWhileAPictureIsBeingMade) {
    const QSizeF screen(3840, 2160);
    // Set only for the child process. Without this branch the child would start a child of its
    // own, and so on.
    if (qEnvironmentVariable("QUELT_STARFIELD_AT_THE_END") == u"program") {
        (void)Starfield::image(screen, 2);
        return;
    }
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUELT_STARFIELD_AT_THE_END"), QStringLiteral("program"));
    // Qt takes its cache folder from this variable on Linux. The child therefore starts with an
    // empty cache and leaves the user's own alone.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=StarfieldCache."
                                  "TheProgramEndsCleanlyWhileAPictureIsBeingMade")});
    ASSERT_TRUE(program.waitForFinished(180000));
    const std::string said = program.readAll().toStdString();
    // Checked before the exit code, which has no meaning after a crash.
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << said;
    EXPECT_EQ(program.exitCode(), 0) << said;

    const QString name = Starfield::fileName(*Starfield::key(screen, 2));
    // Searches the subfolders as well, because the program may put its files in a folder of its
    // own below the cache root.
    QDirIterator files(cache.path(), {name}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(files.hasNext()) << "the picture was not stored";
    QImageReader stored(files.next(), "png");
    // The size comes from the file's header, so a file cut short would pass this check; the full
    // read below decodes the pixels as well.
    EXPECT_EQ(stored.size(), QSize(7680, 4320));
    EXPECT_FALSE(stored.read().isNull()) << stored.errorString().toStdString();
}
