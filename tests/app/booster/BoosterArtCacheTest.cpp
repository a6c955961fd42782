// The booster's art cache: where art is kept, what is cleaned, what is
// downloaded, and the last-game card's pictures.
#include "booster/ArtCache.h"
#include "booster/BoosterArtCache.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace vesk;
using quelt::test::LocalHttpServer;

namespace {

// Creates the folders above the file first, since open does not make them. ASSERT_TRUE returns
// from this helper alone: when the open fails the test is marked as failed, but the lines after
// the call still run.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The id doubles as the name, and art that is left out stays nullopt, so a case spells out just
// the paths it is about.
quelt::ServerProfile::Game game(const QString& id, std::optional<QString> cover,
                                std::optional<QString> hero = {},
                                std::optional<QString> logo = {}) {
    quelt::ServerProfile::Game g;
    g.id = id;
    g.name = id;
    g.cover = std::move(cover);
    g.hero = std::move(hero);
    g.logo = std::move(logo);
    return g;
}

// Saves with the PNG format named, so the content does not hang on the ending of the file name,
// and returns the full path for the cache to read.
QString png(const QTemporaryDir& dir, const QString& name, QColor colour, QSize size = {32, 32}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

}  // namespace

// What follows /s/games/ is kept below root + "/games/", and it must be a plain file path. An
// empty, "." or ".." part is refused, as are a missing file name, another prefix and a query. Were
// "/s/games/a/../../icons/x.png" joined as it stands, it would resolve to /c/icons/x.png, outside
// the games folder.
TEST(BoosterArtCache, LocalFilesOfArtPaths) {
    const QString root = "/c";
    const struct {
        const char* path;
        std::optional<QString> file;
    } cases[] = {
        {"/s/games/cs2/cover.jpg", "/c/games/cs2/cover.jpg"},
        {"/s/games/a/b/logo.png", "/c/games/a/b/logo.png"},
        {"/s/games/flat.jpg", "/c/games/flat.jpg"},
        {"/s/games/", std::nullopt},
        {"/s/games/cs2/", std::nullopt},
        {"/s/games/./x.jpg", std::nullopt},
        {"/s/games/a/./x.jpg", std::nullopt},
        {"/s/games/a/../../icons/x.png", std::nullopt},
        {"/s/games//x.jpg", std::nullopt},
        {"/s/other/x.jpg", std::nullopt},
        {"/s/games/x.jpg?v=1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoosterArtCache::localFile(root, c.path), c.file) << c.path;
}

TEST(BoosterArtCache, ArtKeyAndScan) {
    QTemporaryDir dir;
    EXPECT_EQ(BoosterArtCache::artKey({}), "");
    EXPECT_TRUE(BoosterArtCache::scan(dir.path(), {}).isEmpty());
    const auto cs = game("cs", "/s/games/cs/c.jpg", std::nullopt, "/s/games/cs/l.png");
    const auto pubg = game("pubg", "/s/games/pubg/c.jpg");
    // One game gives id|cover|hero|logo with an absent path as an empty field, and games are
    // joined by commas. The entry of pubg ends in two bars because its hero and its logo are both
    // absent.
    EXPECT_EQ(BoosterArtCache::artKey({cs, pubg}),
              "cs|/s/games/cs/c.jpg||/s/games/cs/l.png,pubg|/s/games/pubg/c.jpg||");
    // With just this one file on disk, scan lists cs with a logo and no cover, and leaves pubg
    // out, as none of its art is there.
    touch(dir.filePath("games/cs/l.png"));
    const auto art = BoosterArtCache::scan(dir.path(), {cs, pubg});
    EXPECT_EQ(art.keys(), QStringList{"cs"});
    EXPECT_EQ(art["cs"].logo, dir.filePath("games/cs/l.png"));
    EXPECT_EQ(art["cs"].cover, std::nullopt);
    // The result holds the server's paths, ready to be downloaded, and not local files. The hero
    // that cs never named is not counted as missing.
    EXPECT_EQ(BoosterArtCache::missing(dir.path(), {cs, pubg}),
              (QStringList{"/s/games/cs/c.jpg", "/s/games/pubg/c.jpg"}));
}

TEST(BoosterArtCache, CleaningStaysInEachGamesOwnFolder) {
    QTemporaryDir dir;
    const QString root = dir.path();
    // The icons folder lies beside games under the same root and no catalogue entry names it, so a
    // sweep that began at the root would lose it.
    touch(root + "/icons/my-1.png");
    touch(root + "/games/flat.jpg");
    // No game names this file, yet it has to stay: it lies straight in the games folder, which
    // belongs to no single game.
    touch(root + "/games/other-flat.jpg");
    touch(root + "/games/cs/cover.jpg");
    touch(root + "/games/cs/old-cover.jpg");
    touch(root + "/games/cs/sub/hero.jpg");
    // Within a game's own folder the catalogue decides: sub holds art that cs names and stays,
    // junk holds none and goes.
    touch(root + "/games/cs/junk/x.jpg");
    // Two games keep their art in one folder. A sweep for a that knew only the art of a would
    // delete b.jpg, so what is kept cannot be judged game by game.
    touch(root + "/games/shared/a.jpg");
    touch(root + "/games/shared/b.jpg");
    // The entries root and flat both lead to the games folder itself: one path has no file name,
    // the other has that folder as its parent. Taking it for a game's own folder would delete
    // other-flat.jpg.
    const QList<quelt::ServerProfile::Game> catalog = {
        game("root", "/s/games/"),  // would name the games folder itself
        game("flat", "/s/games/flat.jpg"),
        game("cs", "/s/games/cs/cover.jpg", "/s/games/cs/sub/hero.jpg"),
        game("a", "/s/games/shared/a.jpg"),
        game("b", "/s/games/shared/b.jpg"),
    };
    BoosterArtCache::clean(root, catalog);
    for (const char* kept :
         {"/icons/my-1.png", "/games/flat.jpg", "/games/other-flat.jpg", "/games/cs/cover.jpg",
          "/games/cs/sub/hero.jpg", "/games/shared/a.jpg", "/games/shared/b.jpg"})
        EXPECT_TRUE(QFileInfo::exists(root + kept)) << kept;
    // The folder junk is checked itself, not the file in it: an emptied folder left behind would
    // fail here.
    for (const char* gone : {"/games/cs/old-cover.jpg", "/games/cs/junk"})
        EXPECT_FALSE(QFileInfo::exists(root + gone)) << gone;
}

TEST(BoosterArtCache, CleaningNeverFollowsALinkOutOfTheCache) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/cache";
    const QString outside = dir.path() + "/documents";
    touch(outside + "/precious.txt");
    touch(outside + "/deeper/precious.txt");
    touch(root + "/games/real/cover.jpg");
    // The stale file shows that the cleaning ran at all; a clean that did nothing would pass the
    // checks on the outside files too.
    touch(root + "/games/real/stale.jpg");
    // A game's folder that is a link, and one reached through a link.
    ASSERT_TRUE(QFile::link(outside, root + "/games/linked"));
    // Through this link games/via/deeper is really documents/deeper, and deeper is an ordinary
    // folder. Looking at the last folder alone would miss the link, so the folders above it matter
    // as well.
    ASSERT_TRUE(QFile::link(outside, root + "/games/via"));
    const QList<quelt::ServerProfile::Game> catalog = {
        game("linked", "/s/games/linked/cover.jpg"),
        game("via", "/s/games/via/deeper/cover.jpg"),
        game("real", "/s/games/real/cover.jpg"),
    };
    BoosterArtCache::clean(root, catalog);
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/deeper/precious.txt"));
    // The cache's own folders are still cleaned.
    EXPECT_TRUE(QFileInfo::exists(root + "/games/real/cover.jpg"));
    EXPECT_FALSE(QFileInfo::exists(root + "/games/real/stale.jpg"));

    // The games folder itself a link: nothing is swept through it.
    const QString other = dir.path() + "/other";
    // Seen through the link, other/games/game is an ordinary folder with one file that the
    // catalogue does not name, so a check of the game's own folder would find no link there.
    touch(outside + "/game/precious.txt");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::link(outside, other + "/games"));
    BoosterArtCache::clean(other, {game("game", "/s/games/game/cover.jpg")});
    EXPECT_TRUE(QFileInfo::exists(outside + "/game/precious.txt"));
}

TEST(BoosterArtCache, DownloadsOnlyImagesWithinTheLimit) {
    // The largest body that is still accepted; over.png sends one byte more, so the two replies
    // hold the limit from both sides.
    const QByteArray limit(BoosterArtCache::sizeLimit, 'x');
    LocalHttpServer server([&](const LocalHttpServer::Request& r) -> LocalHttpServer::Reply {
        const QByteArray p = r.target;
        if (p.endsWith("/ok.png")) return {200, {{"Content-Type", "image/png"}}, "png"};
        if (p.endsWith("/exact.png")) return {200, {{"Content-Type", "image/png"}}, limit};
        if (p.endsWith("/over.png")) return {200, {{"Content-Type", "image/png"}}, limit + "x"};
        if (p.endsWith("/empty.png")) return {200, {{"Content-Type", "image/png"}}, {}};
        if (p.endsWith("/html.png")) return {200, {{"Content-Type", "text/html"}}, "<html>"};
        // The table below expects this one to be refused: the content type is compared with its
        // case.
        if (p.endsWith("/case.png")) return {200, {{"Content-Type", "Image/png"}}, "png"};
        if (p.endsWith("/304.png")) return {304, {}, {}};
        // The type and the body are the same as for ok.png, so the status alone makes the
        // difference: a partial answer is not stored.
        if (p.endsWith("/206.png")) return {206, {{"Content-Type", "image/png"}}, "png"};
        return {404};
    });
    QTemporaryDir dir;
    const QString origin = server.url({}).toString();
    const struct {
        const char* name;
        bool stored;
    } cases[] = {{"ok", true},     {"exact", true}, {"over", false},
                 {"empty", false}, {"html", false}, {"case", false},
                 {"304", false},   {"206", false},  {"missing", false}};
    for (const auto& c : cases) {
        const QString path = QStringLiteral("/s/games/t/%1.png").arg(c.name);
        const bool stored = quelt::test::run(
            BoosterArtCache::download(origin, path, dir.path(), quelt::HttpTransport::live()));
        // The result and the disk are checked apart, because a refused download must return false
        // and also leave no file at the place the art would have.
        EXPECT_EQ(stored, c.stored) << c.name;
        EXPECT_EQ(QFileInfo::exists(dir.filePath("games/t/" + QString(c.name) + ".png")), c.stored)
            << c.name;
    }
    EXPECT_EQ(QFileInfo(dir.filePath("games/t/exact.png")).size(), BoosterArtCache::sizeLimit);
    // The server always names a type; an answer without one is accepted.
    const auto bare = [](quelt::HttpTransport::Request,
                         quelt::CancelToken) -> QCoro::Task<quelt::HttpTransport::Result> {
        co_return quelt::HttpTransport::Answer{"png", 200, {}};
    };
    EXPECT_TRUE(quelt::test::run(
        BoosterArtCache::download(origin, "/s/games/t/bare.png", dir.path(), bare)));
    // This path has no local file, as the table of the first test shows, so download can give up
    // before it uses the transport. The count of requests proves that; a false result alone could
    // also come from a 404.
    const int before = int(server.requests().size());
    EXPECT_FALSE(quelt::test::run(
        BoosterArtCache::download(origin, "/s/games/", dir.path(), quelt::HttpTransport::live())));
    EXPECT_EQ(server.requests().size(), before) << "a refused path is never asked for";
}

TEST(ArtCache, Brightness) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QColor colour;
        bool dark;
    } cases[] = {
        {"grey 81", QColor(81, 81, 81), true},   // 81 / 255 = 0.318
        {"grey 82", QColor(82, 82, 82), false},  // 82 / 255 = 0.322
        {"black", QColor(0, 0, 0), true},
        {"transparent", QColor(0, 0, 0, 0), false},
        {"faint black", QColor(0, 0, 0, 120), false},  // alpha at or below 128 is not counted
        {"white", QColor(255, 255, 255), false},
    };
    // Both transparent and faint black have black colour values, with alpha 0 and 120. No pixel of
    // theirs is counted, and a picture without counted pixels is not dark.
    for (const auto& c : cases) {
        const QString path = png(dir, QString(c.name) + ".png", c.colour);
        EXPECT_EQ(ArtCache::isDark(path), c.dark) << c.name;
    }
    // A black mark on 20 or fewer of the 576 thumbnail pixels counts as not dark.
    QImage speck(24, 24, QImage::Format_ARGB32);
    // The image is made at the thumbnail's own size, 24 × 24 = 576, so each pixel set here is one
    // pixel counted. Twenty go into the first row, and one more in the second row makes 21 and
    // turns the answer.
    speck.fill(Qt::transparent);
    for (int i = 0; i < 20; ++i) speck.setPixelColor(i, 0, Qt::black);
    EXPECT_FALSE(ArtCache::isDark(speck));
    speck.setPixelColor(0, 1, Qt::black);
    EXPECT_TRUE(ArtCache::isDark(speck));
}

TEST(ArtCache, PicturesOnceAndWithinLimits) {
    QTemporaryDir dir;
    EXPECT_EQ(ArtCache::image(std::nullopt), std::nullopt);
    EXPECT_EQ(ArtCache::image(QString()), std::nullopt);
    const QString notImage = dir.filePath("logo.png");
    touch(notImage, "not a picture");
    EXPECT_EQ(ArtCache::image(notImage), std::nullopt);
    // The path stays the same while its content changes, so a cache that remembered the earlier
    // nullopt would still answer with it.
    QFile::remove(notImage);
    png(dir, "logo.png", Qt::red);
    EXPECT_TRUE(ArtCache::image(notImage)) << "a failed decode is tried again";

    // The longer side comes down to 1600 and the shape is kept: 4000 / 2.5 = 1600 and 1000 / 2.5 =
    // 400.
    const QString big = png(dir, "big.png", Qt::blue, QSize(4000, 1000));
    const auto scaled = ArtCache::image(big);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), QSize(1600, 400)) << "large pictures decode scaled down";

    const QString over = dir.filePath("over.jpg");
    touch(over, QByteArray(ArtCache::fileLimit + 1, 'x'));
    EXPECT_EQ(ArtCache::image(over), std::nullopt);
}
