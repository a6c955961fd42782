// The last-game card's QML: what shows for each state.
#include "TestSupport.h"

#include "booster/ArtCache.h"
#include "booster/LastGameCardSource.h"
#include "booster/LastGameImages.h"
#include "tray/ConnectionPanelSource.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

// Builds the real card from its QML with chosen properties, then finds its items by object name
// and reads back what they would show: visibility, text, colours and geometry. Two tests need no
// QML: one asks which picture file a game's card gets, the other asks the image provider for a
// logo and an art picture and compares pixels. The import here keeps the statically linked design
// plugin in the program, so that the engine can find it when the card is loaded.
Q_IMPORT_QML_PLUGIN(QueltDesignPlugin)

namespace {

// Looks through the QObject tree first, then depth first through the drawn items, and returns the
// first match or null. The root's own name is not compared.
QQuickItem* child(QObject* root, const char* name) {
    const QString wanted = QString::fromLatin1(name);
    if (auto* found = root->findChild<QQuickItem*>(wanted)) return found;
    // What a Repeater makes belongs to its model, not to the card: the drawn
    // tree holds it.
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (QQuickItem* drawn : item->childItems()) {
            if (drawn->objectName() == wanted) return drawn;
            // The recursion starts with findChild again, so an item owned by something a Repeater
            // made is found too.
            if (QQuickItem* found = child(drawn, name)) return found;
        }
    return nullptr;
}

// The card's QML component, in an engine of its own that knows the
// popover's module.
struct CardComponent {
    // The order matters: the types and the import path have to be known before loadUrl, which
    // resolves the card's imports. A qrc address loads at once, so tests can ask isReady()
    // straight after.
    CardComponent() {
        vesk::ConnectionPanelSource::registerTypes();
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        component.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/VeskShell/LastGameCard.qml")));
    }
    // Declared before the component, which is built from it and must be destroyed before it. Tests
    // likewise declare their cards after this struct, so that the cards go first.
    QQmlEngine engine;
    QQmlComponent component{&engine};
};

}  // namespace

TEST(LastGameCard, PlayButtonAndPillByState) {
    CardComponent qml;
    QQmlComponent& component = qml.component;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The button shows just when the game can be played and is not being played: of the four
    // combinations, false and true alone gives true.
    const struct {
        bool playing;
        bool canPlay;
        bool button;
    } cases[] = {
        {false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
    for (const auto& c : cases) {
        // The properties are set before creation completes, so the card never passes through a
        // state with its defaults. The caller owns the result.
        std::unique_ptr<QObject> card(
            component.createWithInitialProperties({{"name", "<b>Игра</b>"},
                                                   {"note", "Играешь 5 мин"},
                                                   {"playing", c.playing},
                                                   {"canPlay", c.canPlay}}));
        ASSERT_TRUE(card);
        // isVisible() also takes the parents into account, so a button inside a hidden parent
        // counts as hidden.
        EXPECT_EQ(child(card.get(), "playButton")->isVisible(), c.button) << c.playing << c.canPlay;
        EXPECT_EQ(child(card.get(), "playingDot")->isVisible(), c.playing);
        QQuickItem* name = child(card.get(), "name");
        EXPECT_TRUE(name->isVisible()) << "no logo: the name is shown";
        // The name holds markup on purpose: as plain text its tags are shown as typed, so a game's
        // name cannot style the card.
        EXPECT_EQ(name->property("textFormat").toInt(), 0 /* Text.PlainText */);
        EXPECT_EQ(name->property("text").toString(), "<b>Игра</b>");
    }
}

TEST(LastGameCard, TheHeroFillsTheCardAndOnlyAGameWithoutOneShowsTheHeader) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("picture.png"));
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));
    const QString header = dir.filePath(QStringLiteral("header.png"));
    // The same picture under a second path: the choice has to show in the path returned, not in
    // the pixels.
    ASSERT_TRUE(QFile::copy(picture, header));
    const QString missing = dir.filePath(QStringLiteral("gone.png"));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        // The inner scope closes the file, so its bytes are on disk before artPath reads it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    struct Case {
        const char* what;
        std::optional<QString> hero;
        std::optional<QString> header;
        std::optional<QString> art;
    };
    // A hero that is set decides alone: if its file is missing or unreadable the answer is no art,
    // even with a good header beside it. The header is used when no hero is set, and it too must
    // exist.
    const Case cases[] = {
        {"hero and header", picture, header, picture},
        {"no hero", std::nullopt, header, header},
        {"hero missing", missing, header, std::nullopt},
        {"hero unreadable", broken, header, std::nullopt},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"header missing", std::nullopt, missing, std::nullopt},
    };
    for (const Case& c : cases) {
        quelt::BoosterLastGame game;
        game.id = QStringLiteral("g");
        game.hero = c.hero;
        game.header = c.header;
        EXPECT_EQ(vesk::LastGameCardSource::artPath(game), c.art) << c.what;
    }
}

TEST(LastGameCard, TheGoldDotGlowsAndTheTitleCastsItsShadow) {
    CardComponent qml;
    QQmlComponent& component = qml.component;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> card(component.createWithInitialProperties(
        {{"name", "Игра"}, {"note", "Играешь"}, {"playing", true}, {"canPlay", true}}));
    ASSERT_TRUE(card);
    QQuickItem* glow = child(card.get(), "playingGlow");
    ASSERT_TRUE(glow) << "the dot has its glow";
    EXPECT_TRUE(glow->property("ellipse").toBool());
    EXPECT_DOUBLE_EQ(glow->property("blur").toDouble(), 3);
    const QColor gold = glow->property("color").value<QColor>();
    const QColor ink = child(card.get(), "playingDot")->property("color").value<QColor>();
    // rgb() leaves the alpha out, reporting it as opaque, so the colour and the transparency are
    // compared separately.
    EXPECT_EQ(gold.rgb(), ink.rgb()) << "the dot's own gold";
    EXPECT_NEAR(gold.alphaF(), 0.8, 0.005);

    const struct {
        const char* shadow;
        double opacity;
        double radius;
        double down;
    } shadows[] = {{"nameShadow", 0.5, 4, 2}, {"logoShadow", 0.55, 5, 3}};
    for (const auto& s : shadows) {
        QQuickItem* shadow = child(card.get(), s.shadow);
        ASSERT_TRUE(shadow) << s.shadow;
        const QColor color = shadow->property("color").value<QColor>();
        // The mask drops the alpha byte, which rgb() fills with 0xff; black then leaves 0.
        EXPECT_EQ(color.rgb() & 0xffffff, 0u) << s.shadow;
        // The tolerance leaves room for alpha kept in 8 bits: 0.5 becomes 128/255, about 0.502,
        // which is within 0.005.
        EXPECT_NEAR(color.alphaF(), s.opacity, 0.005) << s.shadow;
        EXPECT_DOUBLE_EQ(shadow->property("radius").toDouble(), s.radius) << s.shadow;
        EXPECT_DOUBLE_EQ(shadow->property("verticalOffset").toDouble(), s.down) << s.shadow;
        EXPECT_DOUBLE_EQ(shadow->property("horizontalOffset").toDouble(), 0) << s.shadow;
    }
}

// A dark logo is served white with its own edges: every pixel keeps its
// alpha, and only the pictures named so change.
TEST(LastGameCard, ADarkLogoIsServedAsAWhiteSilhouette) {
    QTemporaryDir dir;
    // Opaque black, a half-clear blue, a fully clear red and an opaque red: the alpha must survive
    // in each, whatever the colour was.
    const QColor pixels[] = {QColor(0, 0, 0), QColor(10, 20, 90, 128), QColor(200, 0, 0, 0),
                             QColor(220, 40, 40)};
    // ARGB32 is not premultiplied, and PNG is lossless, so these values reach the provider
    // unchanged.
    QImage logo(4, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x) logo.setPixelColor(x, 0, pixels[x]);
    const QString path = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(logo.save(path));

    vesk::LastGameImages images;
    // Both names lead to the same file and the second list holds the logo alone, so any difference
    // between the two answers comes from the name asked for.
    images.setPaths({{QStringLiteral("logo"), path}, {QStringLiteral("art"), path}},
                    {QStringLiteral("logo")});
    QSize size;
    // What follows the question mark is not part of the name: "logo?2" is looked up as "logo". The
    // invalid QSize() asks for no particular size, and size receives the picture's own.
    const QImage white = images.requestImage(QStringLiteral("logo?2"), &size, QSize());
    const QImage same = images.requestImage(QStringLiteral("art?2"), nullptr, QSize());
    ASSERT_EQ(size, QSize(4, 1));
    ASSERT_EQ(same.size(), QSize(4, 1));
    for (int x = 0; x < 4; ++x) {
        const QColor served = white.pixelColor(x, 0);
        EXPECT_NEAR(served.alpha(), pixels[x].alpha(), 1) << x;
        // A fully clear pixel shows no colour, so its colour is left unchecked.
        if (pixels[x].alpha() > 0) {
            EXPECT_EQ(served.rgb(), QColor(Qt::white).rgb()) << x;
        }
    }
    // If the file could not be read, value_or gives a null image, which cannot equal the 4 by 1
    // picture asserted above.
    EXPECT_EQ(same, vesk::ArtCache::image(path).value_or(QImage())) << "the art is served as it is";
}

TEST(LastGameCard, WithoutArtworkOnlyTheGradientShows) {
    CardComponent qml;
    QQmlComponent& component = qml.component;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> card(
        component.createWithInitialProperties({{"name", "Игра"}, {"art", QUrl()}}));
    ASSERT_TRUE(card);
    EXPECT_FALSE(child(card.get(), "backdrop")->property("hasArt").toBool());
}

// The status is one line in a pill 24 high: the longest the card shows,
// on a card as narrow as the panel's, is cut off at its end, with or
// without the playing dot; a short one shows whole.
TEST(LastGameCard, TheStatusIsOneLineCutOffWhenTooLong) {
    CardComponent qml;
    QQmlComponent& component = qml.component;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The long text comes with and without the dot, which takes room from the line; both must be
    // cut, while the short ones must stay whole.
    const struct {
        const char* note;
        bool playing;
        bool cut;
    } cases[] = {
        {"запущена — включи связь, чтобы ускорить", false, true},
        {"запущена — включи связь, чтобы ускорить", true, true},
        {"ускоряется · 35 мс", true, false},
        {"5 мин назад", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.note) + (c.playing ? ", playing" : ""));
        std::unique_ptr<QObject> card(
            component.createWithInitialProperties({{"name", "Counter-Strike 2"},
                                                   {"note", QString::fromUtf8(c.note)},
                                                   {"playing", c.playing},
                                                   {"width", 260}}));
        ASSERT_TRUE(card);
        QQuickItem* note = child(card.get(), "note");
        QQuickItem* pill = child(card.get(), "pill");
        EXPECT_EQ(note->property("lineCount").toInt(), 1);
        EXPECT_EQ(note->property("truncated").toBool(), c.cut);
        EXPECT_EQ(pill->height(), 24);
        EXPECT_LE(note->height(), pill->height());
        // The pill, its padding included, stays 12 points inside the card.
        EXPECT_LE(pill->x() + pill->width(), 260 - 12);
        // Maps the text's right edge into the pill's coordinates, where it must stay 10 short of
        // the pill's end, with half a point for rounding: in a pill 100 wide, at most 90.5.
        const QPointF end = note->mapToItem(pill, QPointF(note->width(), 0));
        EXPECT_LE(end.x(), pill->width() - 10 + 0.5);
    }
}

// A name's lines break between its words: on a card as wide as the panel's,
// beside the play button, a file name longer than its line ("shooter.x86_64")
// keeps one line and is cut off at its end instead of being broken in two;
// a name of several words wraps to at most two lines.
TEST(LastGameCard, TheNameBreaksOnlyBetweenWords) {
    CardComponent qml;
    QQmlComponent& component = qml.component;
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The last name has a space to break at and takes two lines. The second is longer still but
    // has no space, so it stays on one.
    const struct {
        const char* name;
        int lines;
    } cases[] = {
        {"shooter.x86_64", 1},
        {"shooter_binary_linux.x86_64", 1},
        {"Quake", 1},
        {"Space shooter.x86_64", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QObject> card(
            component.createWithInitialProperties({{"name", QString::fromUtf8(c.name)},
                                                   {"note", "только что"},
                                                   {"canPlay", true},
                                                   {"width", 274},
                                                   {"height", 122}}));
        ASSERT_TRUE(card);
        QQuickItem* name = child(card.get(), "name");
        ASSERT_TRUE(name->isVisible());
        EXPECT_EQ(name->property("lineCount").toInt(), c.lines);
        // An unbroken word that was not cut off would make the content wider than the item.
        EXPECT_LE(name->property("contentWidth").toDouble(), name->width() + 0.5);
        // Beside the play button, not under it.
        QQuickItem* button = child(card.get(), "playButton");
        // In the button's coordinates its left edge is 0, so a name ending 10 before it maps to
        // -10 and passes, while one reaching 10 under it maps to 10 and fails.
        EXPECT_LE(name->mapToItem(button, QPointF(name->width(), 0)).x(), 0.5);
    }
}
