/*
 * Checks how installed games are found from launcher files on disk and how running programs are
 * matched to them. Most tests build a launcher layout in a temporary Tree, hand its folders to
 * GameFinder and compare the whole result. The lower layers come first: the VDF parser, the
 * guarded file reads, then the Steam and Riot readers that rest on them. The detection tests
 * combine these through GamePaths and a catalogue, and the FoundGame list that results is what
 * playing and ruleFolders work from. The last tests cover the Russian phrases for elapsed time and
 * plurals.
 */
#include "booster/BoosterCustomGame.h"
#include "booster/GameFinder.h"
#include "booster/GamePhrases.h"
#include "booster/LauncherFiles.h"
#include "booster/Vdf.h"

#include "ScopedEnvironment.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>
#include <unistd.h>

using namespace quelt;
using GameFinder::Vdf;
using Launch = FoundGame::Launch;

namespace {

// QUELT_TEST_DATA must be defined by the build as a string literal, because it is joined to
// "/games" by literal concatenation.
const QString dataDir = QStringLiteral(QUELT_TEST_DATA "/games");

// A temporary folder to build launcher layouts in.
class Tree {
public:
    Tree() { EXPECT_TRUE(dir_.isValid()); }
    // Without an argument this is the root itself, with no trailing slash. Nothing is created, so
    // it also serves to name files that must be missing.
    QString path(const QString& relative = {}) const {
        return relative.isEmpty() ? dir_.path() : dir_.path() + u'/' + relative;
    }
    // Creates the parent folders and replaces a file that is already there, which lets a test
    // rewrite the same settings file for each case.
    QString write(const QString& relative, const QByteArray& bytes,
                  QFile::Permissions perms = {}) const {
        const QString p = path(relative);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(p);
        f.write(bytes);
        f.close();
        // An empty set means "leave the defaults"; it does not strip all permissions.
        if (perms) f.setPermissions(perms);
        return p;
    }
    // Copies a file from the test data into the tree, replacing each key of fill with its value,
    // such as "@ROOT@" with the temporary Steam folder. Stored files can thus name absolute paths
    // that are known only at run time.
    QString fixture(const QString& relative, const QString& name,
                    const QMap<QString, QString>& fill = {}) const {
        QFile f(dataDir + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(name);
        QString text = QString::fromUtf8(f.readAll());
        for (auto it = fill.begin(); it != fill.end(); ++it) text.replace(it.key(), it.value());
        return write(relative, text.toUtf8());
    }
    QString mkdir(const QString& relative) const {
        QDir().mkpath(path(relative));
        return path(relative);
    }

private:
    // Deletes the folder with its contents when the Tree is destroyed, so the Tree must live as
    // long as the paths taken from it are used.
    QTemporaryDir dir_;
};

// The appid inside is 1 whatever the file is called, so a result under 730 or 570 shows that the
// id comes from the file name. The folder name is inserted without escaping; a quote or backslash
// in it would change the VDF.
QByteArray manifest(const char* installdir) {
    return QByteArray("\"AppState\" { \"appid\" \"1\" \"installdir\" \"") + installdir + "\" }";
}

// The group may read and run but not write. Adding WriteGroup to this set is what makes riotClient
// refuse a file below.
const QFile::Permissions executable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;

}  // namespace

// ---- VDF ---------------------------------------------------------------------

TEST(GameFinderVdf, KeysQuotesCommentsAndDuplicates) {
    // Exercises several rules at once. Slashes inside quotes are text, while outside they start a
    // comment; unquoted words give no token; a backslash is dropped and the character after it
    // kept, so \n becomes a plain n.
    const Vdf v = GameFinder::parseVDF(QStringLiteral(R"(
        "LibraryFolders" { "Path" "/a//b" // "path" "/hidden"
          unquoted words "x" "1" "q" "say \"hi\" \\ \n" "x" "2" "dropped" }
        "after" "ignored")"));
    // Keys are stored in lower case, so lookups use lower case. The pointer leads into v, which
    // has to outlive it.
    const Vdf* lf = v.object("libraryfolders");
    ASSERT_TRUE(lf);
    EXPECT_EQ(lf->textOf("path"), "/a//b");
    EXPECT_EQ(lf->textOf("q"), R"(say "hi" \ n)");
    EXPECT_EQ(lf->textOf("x"), "2");
    EXPECT_EQ(lf->find("dropped"), nullptr);
    EXPECT_EQ(lf->find("unquoted"), nullptr);
    // The three are path, x and q: the second "x" replaced the first, and "dropped" had no value
    // before the closing brace.
    EXPECT_EQ(lf->members.size(), 3u);
    EXPECT_EQ(v.textOf("after"), "ignored") << "the top level never closed";
}

TEST(GameFinderVdf, Table) {
    struct Case {
        const char* text;
        const char* expected;  // members as key=value, objects as key{...}
    };
    // Prints members in stored order, which makes the order part of each expectation. A lambda
    // cannot name itself, so it receives itself as self in order to descend into nested objects.
    const auto show = [](const Vdf& v, const auto& self) -> QString {
        QStringList parts;
        for (const Vdf::Member& m : v.members)
            parts.append(m.value.isObject ? m.key + u'{' + self(m.value, self) + u'}'
                                          : m.key + u'=' + m.value.text);
        return parts.join(u',');
    };
    const std::vector<Case> cases{
        {"", ""},
        {R"("a")", ""},           // a last key has no value
        {R"("a" "b)", "a=b"},     // an unterminated quote still makes a token
        {R"("a" "b\)", "a=b\\"},  // a final backslash is kept
        {R"("a" "{" "b" "c" "}" "d" "e")", "a{b=c},d=e"},  // quoted braces act as braces
        {R"({ { "a" "b" })", "a=b"},               // braces where a key is expected are skipped
        {R"("a" { "b" } "c" "d")", "a{},c=d"},     // a key right before "}" is dropped
        {R"("a" "x" "a" { "b" "c" })", "a{b=c}"},  // the later value wins, whatever its kind
        {R"("a" { "b" "c")", "a{b=c}"},            // the end closes every open object
        {R"(} "a" "b")", ""},                      // a stray "}" ends the read
        {"\"a\" / \"b\"", "a=b"},                  // a single slash is ignored
        {"\"a\" \"1\" // \"b\" \"2\"\n\"c\" \"3\"", "a=1,c=3"},
        {"\"a\" \"1\" // \"b\" \"2\"\r\"c\" \"3\"", "a=1,c=3"},
        {"\"a\" \"1\" //", "a=1"},
        {"\"\xff\" \"\xc3\"", "\xef\xbf\xbd=\xef\xbf\xbd"},  // invalid UTF-8 is repaired
        {R"("ÄBC" "Ж")", "äbc=Ж"},
        // A large object is indexed: duplicates still replace in place.
        {R"("a" "1" "b" "2" "c" "3" "d" "4" "e" "5" "f" "6" "g" "7" "h" "8" "i" "9" "A" "x" "i" { })",
         "a=x,b=2,c=3,d=4,e=5,f=6,g=7,h=8,i{}"},
    };
    // This passes bytes rather than a QString, so the decoding of invalid UTF-8 is covered as
    // well.
    for (const auto& c : cases)
        EXPECT_EQ(show(GameFinder::parseVDF(QByteArray(c.text)), show),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(GameFinderVdf, DeepNestingNeitherOverflowsNorKeepsTooDeepObjects) {
    QByteArray deep;
    // Nothing is closed here: 100000 objects are opened inside one another, enough to exhaust the
    // stack of a parser that recursed once per level without a bound.
    for (int i = 0; i < 100000; ++i) deep += "\"k\"{";
    deep += "\"leaf\" \"1\"";
    const Vdf v = GameFinder::parseVDF(deep);
    int depth = 0;
    // The count includes the top level itself, hence the limit plus one: vdfDepthLimit nested
    // objects are kept, and those below are discarded.
    for (const Vdf* at = &v; at; at = at->object("k")) ++depth;
    EXPECT_EQ(depth, GameFinder::vdfDepthLimit + 1);

    // 4 MiB of opening braces, and the same of keyed objects that then close.
    EXPECT_TRUE(GameFinder::parseVDF(QByteArray(4 << 20, '{')).members.empty());
    // There is one closing brace more than there are opening ones. The extra one ends the top
    // level, so "late" after it is not read, as with the stray brace in the table above.
    QByteArray nested =
        QByteArray("\"k\"{").repeated(1 << 20) + QByteArray((1 << 20) + 1, '}') + "\"late\" \"x\"";
    const Vdf closed = GameFinder::parseVDF(nested);
    EXPECT_TRUE(closed.object("k"));
    EXPECT_EQ(closed.find("late"), nullptr);

    // Braces deeper than the limit still pair up: the sibling after them is kept.
    QByteArray sibling =
        "\"top\"{" + QByteArray("\"k\"{").repeated(200) + QByteArray(200, '}') + "\"b\" \"2\"}";
    EXPECT_EQ(GameFinder::parseVDF(sibling).object("top")->textOf("b"), "2");
}

// ---- files -------------------------------------------------------------------

TEST(GameFinderFiles, ReadLimitAndFileChecks) {
    Tree t;
    // Exactly readLimit bytes are still read. One byte more gives no value at all rather than a
    // cut-off text, which a parser could take for a complete file.
    const QString atLimit = t.write("a", QByteArray(GameFinder::readLimit, 'x'));
    const QString over = t.write("b", QByteArray(GameFinder::readLimit + 1, 'x'));
    EXPECT_EQ(GameFinder::read(atLimit)->size(), GameFinder::readLimit);
    EXPECT_EQ(GameFinder::read(over), std::nullopt);
    // An empty file reads as an empty text, distinct from nullopt for one that cannot be read.
    // fileOK is stricter and refuses the same file below.
    EXPECT_EQ(GameFinder::read(t.write("empty", {})), "");
    // The single invalid byte becomes U+FFFD and the letters around it survive, so one bad byte
    // does not lose the file.
    EXPECT_EQ(GameFinder::read(t.write("bad", "a\xffz")), QString::fromUtf8("a\xef\xbf\xbdz"));
    EXPECT_EQ(GameFinder::read(t.path("missing")), std::nullopt);
    EXPECT_EQ(GameFinder::read(t.path()), std::nullopt) << "a folder";

    EXPECT_TRUE(GameFinder::fileOK(atLimit));
    EXPECT_FALSE(GameFinder::fileOK(t.path("empty")));
    EXPECT_FALSE(GameFinder::fileOK(t.path()));
    const QString big = t.path("big");
    // Only creates the file; the temporary QFile closes it at the end of the statement. truncate
    // then sets the size without writing the bytes, and needs the file to exist.
    QFile(big).open(QIODevice::WriteOnly);
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), GameFinder::fileLimit), 0);
    EXPECT_TRUE(GameFinder::fileOK(big));
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), GameFinder::fileLimit + 1), 0);
    EXPECT_FALSE(GameFinder::fileOK(big));

    const QString link = t.path("link");
    ASSERT_TRUE(QFile::link(atLimit, link));
    // The target passed the same check above, so it is the link itself that is refused, and read
    // refuses it too.
    EXPECT_FALSE(GameFinder::fileOK(link));
    EXPECT_EQ(GameFinder::read(link), std::nullopt);
}

TEST(GameFinderFiles, AFifoInPlaceOfAManifestDoesNotHang) {
    Tree t;
    t.mkdir("steam/steamapps");
    const QString fifo = t.path("steam/steamapps/appmanifest_730.acf");
    // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
    // does here. The reader must therefore not wait in open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(GameFinder::read(fifo), std::nullopt);
    EXPECT_FALSE(GameFinder::fileOK(fifo));
    const auto map = GameFinder::steamInstalled(t.path("steam"));
    // The file name alone is enough to list 730. Its folder stays unset because the manifest could
    // not be read.
    EXPECT_EQ(map, (GameFinder::SteamLibrary{{730, std::nullopt}}));
    EXPECT_LT(timer.elapsed(), 10'000);
}

// ---- Steam -------------------------------------------------------------------

TEST(GameFinderSteam, TwoLibrariesAndTheLaterWins) {
    Tree t;
    const QString root = t.path("steam");
    const QString lib2 = t.path("disk2/SteamLibrary");
    // The list names both the root and the second library, so the scan has to leave the Steam
    // folder to find the games in lib2.
    t.fixture("steam/steamapps/libraryfolders.vdf", "libraryfolders.vdf",
              {{"@ROOT@", root}, {"@LIB2@", lib2}});
    t.fixture("steam/steamapps/appmanifest_730.acf", "appmanifest_730.acf");
    t.write("steam/steamapps/appmanifest_570.acf", manifest("dota 2 beta"));
    t.write("disk2/SteamLibrary/steamapps/appmanifest_570.acf", manifest("dota 2"));
    // An installdir that climbs out of steamapps/common is not turned into a path: 99 stays in the
    // result without a folder.
    t.write("disk2/SteamLibrary/steamapps/appmanifest_99.acf", manifest("../../etc"));
    // This name and the next four are ignored: the id must be a positive number and the extension
    // .acf. None of them may add an entry to the expected map.
    t.write("disk2/SteamLibrary/steamapps/appmanifest_.acf", manifest("x"));
    t.write("disk2/SteamLibrary/steamapps/appmanifest_abc.acf", manifest("x"));
    t.write("disk2/SteamLibrary/steamapps/appmanifest_0.acf", manifest("x"));
    t.write("disk2/SteamLibrary/steamapps/appmanifest_-5.acf", manifest("x"));
    t.write("disk2/SteamLibrary/steamapps/appmanifest_7.txt", manifest("x"));

    // 570 has a manifest in both libraries and takes the folder from the second. No manifest is
    // written for 228980 and 440, so they come from the library list and have no folder.
    const GameFinder::SteamLibrary expected{
        {730, root + "/steamapps/common/Counter-Strike Global Offensive/"},
        {570, lib2 + "/steamapps/common/dota 2/"},
        {228980, std::nullopt},
        {440, std::nullopt},
        {99, std::nullopt},
    };
    EXPECT_EQ(GameFinder::steamInstalled(root), expected);
}

TEST(GameFinderSteam, WithoutLibraryListTheRootIsStillScanned) {
    Tree t;
    t.write("steam/steamapps/appmanifest_730.acf", manifest("cs"));
    // Content that does not parse still counts as an installed game, only without a folder.
    t.write("steam/steamapps/appmanifest_440.acf", "not vdf at all");
    EXPECT_EQ(GameFinder::steamInstalled(t.path("steam")),
              (GameFinder::SteamLibrary{{730, t.path("steam/steamapps/common/cs/")},
                                        {440, std::nullopt}}));
    // A root that does not exist gives an empty map, not an error.
    EXPECT_TRUE(GameFinder::steamInstalled(t.path("nowhere")).isEmpty());
}

TEST(GameFinderSteam, ArtCandidatesInOrder) {
    Tree t;
    const QString cache = "steam/appcache/librarycache/";
    t.write(cache + "730_library_header.jpg", "h2");
    t.write(cache + "730/header.jpg", "h1");  // an earlier candidate wins over a later one
    t.write(cache + "730_library_hero.jpg", "beside");
    t.write(cache + "730/library_hero.jpg", "inside");
    t.write(cache + "730/aaa/library_600x900.jpg", "first");
    t.write(cache + "730/zzz/library_600x900.jpg", "last");
    t.write(cache + "730/logo.png", "");  // empty: does not count
    t.write(cache + "730/bbb/logo.png", "ok");
    t.write(cache + "730/zzz/logo.png", "");
    const auto art = GameFinder::steamArt(t.path("steam"), 730);
    EXPECT_EQ(art.header, t.path(cache + "730/header.jpg"));
    // For the hero picture the file beside the 730 folder comes before the one inside it, the
    // reverse of the header.
    EXPECT_EQ(art.hero, t.path(cache + "730_library_hero.jpg"));
    // Among the subfolders the last by name wins, so zzz is taken over aaa.
    EXPECT_EQ(art.cover, t.path(cache + "730/zzz/library_600x900.jpg"));
    // Both 730/logo.png and zzz/logo.png are empty, so the search moves on to bbb instead of
    // returning a picture that cannot be shown.
    EXPECT_EQ(art.logo, t.path(cache + "730/bbb/logo.png"));
    EXPECT_EQ(GameFinder::steamArt(t.path("steam"), 570), GameFinder::Pictures{});
}

// ---- Riot --------------------------------------------------------------------

TEST(GameFinderRiot, InstallPathFromTheFirstKeyLine) {
    Tree t;
    const QString settings = "riot/Metadata/valorant.live/valorant.live.product_settings.yaml";
    t.fixture(settings, "valorant.live.product_settings.yaml");
    EXPECT_EQ(GameFinder::riotInstallPath(t.path("riot"), "valorant"),
              "/home/player/Games/Riot Games/VALORANT/live");

    // Spaces, tabs, line ends and quotes around the value are trimmed, even unpaired quotes. Only
    // the first line with the key counts: a relative path there gives nothing although "/abs"
    // follows. A path containing ".." is refused, and a longer key with the same beginning does
    // not match.
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases{
        {"\r\n  \t product_install_full_path:  '/a b' \t\n", "/a b"},
        {"product_install_full_path: rel/x\nproduct_install_full_path: /abs\n", std::nullopt},
        {"product_install_full_path: \"/a/../b\"", std::nullopt},
        {"x: 1\r\nproduct_install_full_path:/c\"'", "/c"},
        {"product_install_full_path_other: /x", std::nullopt},
        {"nothing here", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        t.write(settings, text);
        EXPECT_EQ(GameFinder::riotInstallPath(t.path("riot"), "valorant"), expected)
            << text.constData();
    }
    // The product id becomes part of a file path, so one containing "../" is refused.
    EXPECT_EQ(GameFinder::riotInstallPath(t.path("riot"), "../valorant"), std::nullopt);
}

TEST(GameFinderRiot, ClientMustBeAnExecutableNobodyElseCanWrite) {
    Tree t;
    const QString client = t.write("bin/RiotClientServices", "#!/bin/sh\n", executable);
    const QString plain = t.write("bin/plain", "x");
    const QString shared = t.write("bin/shared", "#!/bin/sh\n", executable | QFile::WriteGroup);
    // Rewrites the installs file and asks again, so each call stands alone. The two-argument arg
    // fills both places in one pass, so a "%2" inside the first path would not be replaced.
    const auto installs = [&](const QString& byDefault, const QString& live) {
        t.write("riot/RiotClientInstalls.json",
                QStringLiteral(R"({"rc_default": "%1", "rc_live": "%2"})")
                    .arg(byDefault, live)
                    .toUtf8());
        return GameFinder::riotClient(t.path("riot"));
    };
    // rc_default is tried first; rc_live matters only when the first is unusable, as in the next
    // check.
    EXPECT_EQ(installs(client, plain), client);
    EXPECT_EQ(installs(t.path("bin/missing"), client), client);
    // Each is refused for its own reason: plain has no execute permission, and shared can be
    // written by its group.
    EXPECT_EQ(installs(plain, shared), std::nullopt);
    EXPECT_EQ(installs("bin/RiotClientServices", ""), std::nullopt) << "relative";
    // Valid JSON whose top level is an array and not an object counts as having no client.
    t.write("riot/RiotClientInstalls.json", "[1]");
    EXPECT_EQ(GameFinder::riotClient(t.path("riot")), std::nullopt);
}

// ---- detection ---------------------------------------------------------------

namespace {

// The launcher fields stay at their defaults, so each test sets just those that select the branch
// it is about. The name is the id in upper case.
ServerProfile::Game game(const char* id) {
    return ServerProfile::Game{.id = id, .name = QString(id).toUpper()};
}

}  // namespace

TEST(GameFinderDetect, SteamBranch) {
    Tree t;
    t.write("steam/steamapps/appmanifest_730.acf", manifest("cs"));
    // 440 is listed under "apps" but has no manifest, so tf2 is found and can be launched, but
    // with an empty folder list.
    t.write("steam/steamapps/libraryfolders.vdf",
            R"("libraryfolders" { "0" { "apps" { "440" "1" } } })");
    t.write("steam/appcache/librarycache/730/library_hero.jpg", "x");
    t.write("riot/Metadata/valorant.live/valorant.live.product_settings.yaml", "x");
    auto cs = game("cs2");
    cs.steam = 730;
    auto tf = game("tf2");
    tf.steam = 440;
    auto both = game("both");  // in Steam's catalogue but not installed there, and in Riot's
    both.steam = 1;
    both.riot = "valorant";
    // The members are the Steam roots, the Riot folder and the folders searched for applications.
    // The second member of SteamRoot is the Flatpak, unset for an ordinary Steam.
    const GamePaths paths{{SteamRoot{t.path("steam"), {}}}, t.path("riot"), {}};
    const QList<FoundGame> expected{
        {"cs2",
         "steam",
         {},
         t.path("steam/appcache/librarycache/730/library_hero.jpg"),
         {},
         {},
         Launch::url("steam://rungameid/730"),
         {t.path("steam/steamapps/common/cs/")}},
        {"tf2", "steam", {}, {}, {}, {}, Launch::url("steam://rungameid/440"), {}},
    };
    // Results follow the catalogue order, and games that are not found leave no placeholder: four
    // go in, two come out.
    EXPECT_EQ(GameFinder::detect({cs, both, game(""), tf}, paths), expected);

    // Without a Steam root the same game goes through the Riot branch.
    const auto viaRiot =
        GameFinder::detect({both}, GamePaths{{}, t.path("riot"), {t.path("apps")}});
    EXPECT_TRUE(viaRiot.isEmpty()) << "settings present but no client and no bundle";
    // With the bundle present no Riot client is needed: the game is launched by opening the
    // application itself, without arguments.
    t.mkdir("apps/VALORANT.app");
    both.app = "VALORANT.app";
    const auto withBundle =
        GameFinder::detect({both}, GamePaths{{}, t.path("riot"), {t.path("apps")}});
    ASSERT_EQ(withBundle.size(), 1);
    EXPECT_EQ(withBundle[0].source, "riot");
    EXPECT_EQ(withBundle[0].launch, Launch::app(t.path("apps/VALORANT.app"), {}));
}

TEST(GameFinderDetect, RiotBranch) {
    Tree t;
    t.write("riot/Metadata/valorant.live/valorant.live.product_settings.yaml",
            QStringLiteral("product_install_full_path: \"%1\"\n")
                .arg(t.path("games/VALORANT/live"))
                .toUtf8());
    const QString client = t.write("bin/RiotClientServices", "#!/bin/sh\n", executable);
    t.write("riot/RiotClientInstalls.json",
            QStringLiteral(R"({"rc_default": "%1"})").arg(client).toUtf8());
    t.mkdir("apps/VALORANT.app");
    auto valorant = game("valorant");
    valorant.riot = "valorant";
    valorant.app = "VALORANT.app";
    // The first application folder does not exist; the search has to pass over it and find the
    // bundle in the second.
    const GamePaths paths{{}, t.path("riot"), {t.path("none"), t.path("apps")}};
    // When a client is available it does the launching, even though a bundle exists. Both the path
    // from the settings and the bundle become game folders, in that order and each with a closing
    // slash.
    EXPECT_EQ(GameFinder::detect({valorant}, paths),
              (QList<FoundGame>{{"valorant",
                                 "riot",
                                 {},
                                 {},
                                 {},
                                 {},
                                 Launch::program(client, {"--launch-product=valorant",
                                                          "--launch-patchline=live"}),
                                 {t.path("games/VALORANT/live/"), t.path("apps/VALORANT.app/")}}}));

    // Settings file missing, bundle present: found through the bundle alone.
    auto lol = game("lol");
    lol.riot = "league_of_legends";
    lol.app = "VALORANT.app";
    EXPECT_EQ(GameFinder::detect({lol}, paths),
              (QList<FoundGame>{{"lol",
                                 "riot",
                                 {},
                                 {},
                                 {},
                                 {},
                                 Launch::program(client, {"--launch-product=league_of_legends",
                                                          "--launch-patchline=live"}),
                                 {t.path("apps/VALORANT.app/")}}}));

    // An id that would leave the Riot folder reads no Riot file.
    auto evil = game("evil");
    evil.riot = "../valorant";
    EXPECT_TRUE(GameFinder::detect({evil}, paths).isEmpty());
}

TEST(GameFinderDetect, ApplicationAndBattleNetBranches) {
    Tree t;
    t.mkdir("apps/Overwatch.app");
    t.mkdir("home/Applications/Roblox/Roblox.app");
    t.mkdir("apps/Hearthstone/Hearthstone.app");
    const QStringList apps{t.path("apps"), t.path("home/Applications")};
    auto ow = game("ow");
    ow.app = "Overwatch.app";
    ow.bnet = "Pro";
    auto roblox = game("roblox");
    roblox.app = "Roblox/Roblox.app";
    roblox.roblox = true;
    auto hs = game("hs");
    hs.app = "Hearthstone/Hearthstone.app";
    // A Battle.net code or the Roblox flag does not find a game by itself. Without a bundle to
    // look for, wow and r2 are absent from the result.
    auto onlyBnet = game("wow");
    onlyBnet.bnet = "WoW";
    auto onlyRoblox = game("r2");
    onlyRoblox.roblox = true;
    auto missing = game("x");
    missing.app = "X.app";
    const GamePaths paths{{}, {}, apps};

    // The source follows the catalogue fields: bnet for ow, roblox for the flagged game, app for
    // the rest. The game folder is the first part of the app path, so
    // "Hearthstone/Hearthstone.app" gives "apps/Hearthstone/", while a bundle directly in the
    // folder gives the bundle.
    EXPECT_EQ(GameFinder::detect({ow, roblox, hs, onlyBnet, onlyRoblox, missing}, paths),
              (QList<FoundGame>{
                  {"ow",
                   "bnet",
                   {},
                   {},
                   {},
                   {},
                   Launch::app(t.path("apps/Overwatch.app"), {}),
                   {t.path("apps/Overwatch.app/")}},
                  {"roblox",
                   "roblox",
                   {},
                   {},
                   {},
                   {},
                   Launch::app(t.path("home/Applications/Roblox/Roblox.app"), {}),
                   {t.path("home/Applications/Roblox/")}},
                  {"hs",
                   "app",
                   {},
                   {},
                   {},
                   {},
                   Launch::app(t.path("apps/Hearthstone/Hearthstone.app"), {}),
                   {t.path("apps/Hearthstone/")}},
              }));

    // Once Battle.net itself is installed, the same game is started through it with its code as an
    // argument, and no longer by opening its own bundle.
    t.mkdir("home/Applications/Battle.net.app");
    const auto viaBnet = GameFinder::detect({ow}, paths);
    ASSERT_EQ(viaBnet.size(), 1);
    EXPECT_EQ(viaBnet[0].source, "bnet");
    EXPECT_EQ(viaBnet[0].launch,
              Launch::app(t.path("home/Applications/Battle.net.app"), {"--exec=launch Pro"}));
    EXPECT_TRUE(GameFinder::detect({ow}, GamePaths{{}, {}, {}}).isEmpty());
}

TEST(GameFinderDetect, SystemPathsFollowTheHomeGiven) {
    Tree t;
    // The finder returns Steam roots with links resolved, and the temporary folder may itself lie
    // behind a link. The path must already exist, because canonicalFilePath is empty for a missing
    // one.
    const auto real = [&](const char* relative) {
        return QFileInfo(t.path(relative)).canonicalFilePath();
    };
    EXPECT_TRUE(GamePaths::system(t.path()).steam.isEmpty());
    // "~/.steam/steam" is normally a link to the real data folder.
    t.mkdir("elsewhere/Steam");
    t.mkdir(".steam");
    ASSERT_TRUE(QFile::link(t.path("elsewhere/Steam"), t.path(".steam/steam")));
    EXPECT_EQ(GamePaths::system(t.path()).steam, (QList{SteamRoot{real("elsewhere/Steam"), {}}}));
    // A Steam unpacked into "~/.local/share/Steam" beside an older one that
    // stayed a real folder: both are searched.
    t.mkdir(".local/share/Steam");
    const GamePaths paths = GamePaths::system(t.path());
    EXPECT_EQ(paths.steam, (QList{SteamRoot{real(".local/share/Steam"), {}},
                                  SteamRoot{real("elsewhere/Steam"), {}}}));
    EXPECT_EQ(paths.riot, std::nullopt);
    // Only the first two entries are compared, so further application folders may follow them.
    EXPECT_EQ(paths.apps.mid(0, 2), (QStringList{"/opt", t.path("Applications")}));
}

// A home with Steam installed twice: from the system's packages (with
// "~/.steam/steam" a link to it) and as a Flatpak, whose sandbox sees the
// user's home but keeps its files in the application's own folder. Each
// client names its libraries as it sees them; one library on a second disk
// is named by both.
TEST(GameFinderDetect, SteamOfTheSystemAndAFlatpakSteamTogether) {
    Tree t;
    quelt::test::ScopedEnvironment environment;
    // Only its presence on PATH and its execute permission matter; detection looks the program up
    // and the test does not start it.
    const QString flatpak = t.write("bin/flatpak", "#!/bin/sh\n", executable);
    const QString native = QFileInfo(t.path()).canonicalFilePath() + "/.local/share/Steam";
    const QString app = ".var/app/com.valvesoftware.Steam";
    const QString sandboxed = app + "/.local/share/Steam";
    t.mkdir(".steam");
    t.mkdir(".local/share/Steam");
    ASSERT_TRUE(QFile::link(t.path(".local/share/Steam"), t.path(".steam/steam")));
    // Numbers the entries from "0" in the order given, so two paths become { "0" { "path" "..." }
    // "1" { "path" "..." } }.
    const auto libraries = [](const QStringList& paths) {
        QByteArray text = "\"libraryfolders\" {";
        for (qsizetype i = 0; i < paths.size(); ++i)
            text += " \"" + QByteArray::number(i) + "\" { \"path\" \"" + paths[i].toUtf8() + "\" }";
        return text + " }";
    };
    // This Steam names its own folder through the link. The games found must still be reported
    // under the real path, as the expected cs2 folder shows.
    t.write(".local/share/Steam/steamapps/libraryfolders.vdf",
            libraries({t.path(".steam/steam"), t.path("disk/SteamLibrary")}));
    t.write(".local/share/Steam/steamapps/appmanifest_730.acf", manifest("cs"));
    t.write("disk/SteamLibrary/steamapps/appmanifest_570.acf", manifest("dota 2"));
    // The Flatpak's own first library is "~/.local/share/Steam" to it; a
    // folder of the home it was given is where the home has it.
    t.write(sandboxed + "/steamapps/libraryfolders.vdf",
            libraries({t.path(".local/share/Steam"), t.path("disk/SteamLibrary"),
                       t.path("Games/FlatLib")}));
    // The manifest lies in the application's own folder, while the library list calls that library
    // "~/.local/share/Steam". The finder has to translate between the two to reach it.
    t.write(sandboxed + "/steamapps/appmanifest_440.acf", manifest("Team Fortress 2"));
    t.write(sandboxed + "/appcache/librarycache/440/library_hero.jpg", "x");
    t.write("Games/FlatLib/steamapps/appmanifest_252950.acf", manifest("rocketleague"));

    auto cs = game("cs2");
    cs.steam = 730;
    auto dota = game("dota");
    dota.steam = 570;
    auto tf = game("tf2");
    tf.steam = 440;
    auto rl = game("rl");
    rl.steam = 252950;
    const QList catalog{cs, dota, tf, rl};
    const auto viaFlatpak = [&](const char* id) {
        return Launch::program(
            flatpak, {"run", "com.valvesoftware.Steam", QStringLiteral("steam://rungameid/") + id});
    };

    // PATH has to be set before GamePaths::system, which finds the flatpak program and stores its
    // path in the second root.
    environment.set("PATH", t.path("bin").toUtf8());
    const GamePaths paths = GamePaths::system(t.path());
    ASSERT_EQ(paths.steam.size(), 2) << "the link is the same Steam";
    EXPECT_EQ(paths.steam[0], (SteamRoot{native, {}}));
    ASSERT_TRUE(paths.steam[1].flatpak.has_value());
    EXPECT_EQ(paths.steam[1].flatpak->program, flatpak);

    const QList<FoundGame> found = GameFinder::detect(catalog, paths);
    // dota is in a library both clients name and goes to the first root, so it starts through the
    // ordinary Steam. For tf2 the picture has the real path on disk, but the game folder is the
    // one seen inside the sandbox, since running programs report that one.
    const QList<FoundGame> expected{
        {"cs2",
         "steam",
         {},
         {},
         {},
         {},
         Launch::url("steam://rungameid/730"),
         {native + "/steamapps/common/cs/"}},
        {"dota",
         "steam",
         {},
         {},
         {},
         {},
         Launch::url("steam://rungameid/570"),
         {t.path("disk/SteamLibrary/steamapps/common/dota 2/")}},
        {"tf2",
         "steam",
         {},
         QFileInfo(t.path(sandboxed)).canonicalFilePath() +
             "/appcache/librarycache/440/library_hero.jpg",
         {},
         {},
         viaFlatpak("440"),
         {t.path(".local/share/Steam/steamapps/common/Team Fortress 2/")}},
        {"rl",
         "steam",
         {},
         {},
         {},
         {},
         viaFlatpak("252950"),
         {t.path("Games/FlatLib/steamapps/common/rocketleague/")}},
    };
    EXPECT_EQ(found, expected);
    // The Flatpak's games run from the folders its sandbox sees, and are
    // recognised there.
    EXPECT_EQ(GameFinder::playing(
                  catalog, found,
                  {t.path(".local/share/Steam/steamapps/common/Team Fortress 2/tf_linux64")}),
              "tf2");
    EXPECT_EQ(GameFinder::playing(catalog, found,
                                  {t.path("Games/FlatLib/steamapps/common/rocketleague/rl")}),
              "rl");

    // Without the flatpak program the Flatpak is not there to start a game.
    environment.set("PATH", t.path("nowhere").toUtf8());
    // The first two results, cs2 and dota, belong to the ordinary Steam and are unaffected.
    EXPECT_EQ(GameFinder::detect(catalog, GamePaths::system(t.path())), expected.mid(0, 2));
}

// ---- running games and folders -------------------------------------------------

TEST(GameFinderPlaying, NamesInAnyCaseFoldersExactly) {
    auto cs = game("cs2");
    cs.process = {"CS2"};
    auto dota = game("dota");
    dota.process = {"dota2"};
    // Two entries share the id dota. Only the folders of the first are used for matching, so a
    // program under "/other/" is not recognised.
    const QList<FoundGame> found{
        {"dota", "steam", {}, {}, {}, {}, Launch::url("x"), {"/games/Dota/"}},
        {"dota", "steam", {}, {}, {}, {}, Launch::url("x"), {"/other/"}}};
    // The process name "CS2" matches the file name cs2, as names are compared without regard to
    // case. Folders are compared exactly, so "/games/dota/" below does not match "/games/Dota/".
    EXPECT_EQ(GameFinder::playing({cs, dota}, found, {"/usr/bin/bash", "/x/cs2"}), "cs2");
    EXPECT_EQ(GameFinder::playing({cs, dota}, found, {"/games/Dota/bin/launcher"}), "dota");
    EXPECT_EQ(GameFinder::playing({cs, dota}, found, {"/games/dota/bin/launcher"}), std::nullopt);
    EXPECT_EQ(GameFinder::playing({cs, dota}, found, {"/other/bin"}), std::nullopt)
        << "only the first found";
    // Both games are running. The answer follows the catalogue and not the list of programs, where
    // DOTA2 comes first.
    EXPECT_EQ(GameFinder::playing({cs, dota}, found, {"/x/DOTA2", "/y/Cs2"}), "cs2")
        << "catalogue order";
    EXPECT_EQ(GameFinder::playing({cs, dota}, found, {}), std::nullopt);

    // The second folder has no closing slash and is completed before matching. That is why
    // "/opt/B/run" belongs to it and "/opt/Bx" does not.
    const QList<BoosterCustomGame> custom{{"my-1", "A", "/opt/A/"}, {"my-2", "B", "/opt/B"}};
    EXPECT_EQ(GameFinder::playing(custom, {"/opt/B/run"}), "my-2");
    EXPECT_EQ(GameFinder::playing(custom, {"/opt/b/run", "/opt/Bx"}), std::nullopt);
}

TEST(GameFinderPlaying, Folders) {
    // Any number of closing slashes becomes one. The root keeps its own slash and gains another,
    // and an empty path becomes a single slash.
    EXPECT_EQ(GameFinder::folder("/a/b///"), "/a/b/");
    EXPECT_EQ(GameFinder::folder("/a/b"), "/a/b/");
    EXPECT_EQ(GameFinder::folder("/"), "//");
    EXPECT_EQ(GameFinder::folder(""), "/");
    // The first argument is the app path from the catalogue, the second where it was found. A
    // bundle inside a subfolder yields that subfolder, so files beside the bundle count as the
    // game's too.
    EXPECT_EQ(GameFinder::topFolder("Sub/Game.app", "/apps/Sub/Game.app"), "/apps/Sub/");
    EXPECT_EQ(GameFinder::topFolder("Game.app", "/apps/Game.app"), "/apps/Game.app/");
    const QList<FoundGame> found{{"a", "app", {}, {}, {}, {}, Launch::url("x"), {"/x/", "/y/"}},
                                 {"b", "app", {}, {}, {}, {}, Launch::url("x"), {"/y/", "/z/"}}};
    // "/y/" belongs to both games but is listed once, at its first position.
    EXPECT_EQ(GameFinder::ruleFolders(found), (QStringList{"/x/", "/y/", "/z/"}));
}

// ---- phrases -------------------------------------------------------------------

TEST(GameFinderPhrases, AgoInAFixedZone) {
    const QTimeZone moscow("Europe/Moscow");
    // The zone comes from the time zone data available to Qt; without it the checks below would
    // have no meaning, so the test stops here.
    ASSERT_TRUE(moscow.isValid());
    const QDateTime now(QDate(2026, 3, 13), QTime(23, 0), moscow);  // 20:00 UTC
    // Takes the age in seconds, so a negative value is a moment in the future. Comparing as
    // std::string makes a failure print readable text.
    const auto ago = [&](qint64 seconds) {
        return GameFinder::ago(now.addSecs(-seconds), now, moscow).toStdString();
    };
    // A time slightly ahead of now, as clocks that disagree can give, reads the same as one just
    // past.
    EXPECT_EQ(ago(-50), "только что");
    EXPECT_EQ(ago(119), "только что");
    // Units are cut off and not rounded: 3599 seconds are 59 whole minutes, and 43199 seconds, one
    // short of twelve hours, are 11 hours.
    EXPECT_EQ(ago(120), "2 мин назад");
    EXPECT_EQ(ago(3599), "59 мин назад");
    EXPECT_EQ(ago(3600), "1 ч назад");
    EXPECT_EQ(ago(43199), "11 ч назад");
    // After twelve hours the calendar day decides. Thirteen hours before 23:00 is 10:00 on the
    // same day, so this is "today", while a full day back is "yesterday".
    EXPECT_EQ(ago(13 * 3600), "сегодня");
    EXPECT_EQ(ago(24 * 3600), "вчера");
    EXPECT_EQ(ago(3 * 86400), "3 дня назад");
    EXPECT_EQ(ago(5 * 86400), "5 дней назад");
    // Beyond the range counted in days the date itself is given: 13 March less 8 days is 5 March.
    EXPECT_EQ(ago(8 * 86400), "5 марта");
    // 00:30 Moscow today is 21:30 UTC yesterday: the zone decides the calendar day.
    const QDateTime early(QDate(2026, 3, 12), QTime(21, 30), Qt::UTC);
    EXPECT_EQ(GameFinder::ago(early, now, moscow).toStdString(), "сегодня");
    EXPECT_EQ(GameFinder::ago(early, now, QTimeZone::utc()).toStdString(), "вчера");
}

TEST(GameFinderPhrases, Plural) {
    const auto form = [](qint64 n) { return GameFinder::plural(n, "one", "few", "many"); };
    // The last digit 1 takes the first form, except in numbers ending in 11, which is why 11 and
    // 111 are in the last group.
    for (qint64 n : {1, 21, 101}) EXPECT_EQ(form(n), "one") << n;
    // Last digits 2 to 4 take the second form, except in numbers ending in 12 to 14. Zero and the
    // negative numbers tried below take the third.
    for (qint64 n : {2, 3, 4, 22, 104}) EXPECT_EQ(form(n), "few") << n;
    for (qint64 n : {0, 5, 11, 12, 14, 111, 112, -1, -21}) EXPECT_EQ(form(n), "many") << n;
}
