/*
 * Feeds JSON text to the title parser and compares the records it returns: detail pages, cards,
 * rows, watch progress and episode facts. Further tests work on values built by hand and cover
 * picture paths, score text, catalogue numbers, the mixing of kinds and the counting of voices.
 * Small helpers fill in the required members, so a case spells out only what it varies. The common
 * rule is that a record missing a required member is skipped, while a bad optional value falls
 * back to a default.
 */
#include "vesk/VeskPictures.h"
#include "vesk/VeskTitleParse.h"
#include "vesk/VeskTitleWords.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

VeskJSON json(const QByteArray& text) {
    return VeskJSON::fromData(text).value();
}

// Supplies the id and name without which no detail is returned. The members are pasted in as raw
// JSON, and the comma is left out when there are none, since a trailing comma would break the
// text.
std::optional<VeskTitleDetail> detailWith(const QByteArray& members) {
    return VeskTitleParse::detail(
        json(R"({"id":42,"name":"Дюна")" + (members.isEmpty() ? "" : "," + members) + "}"));
}

// The id doubles as the name and the rest stays at zero or empty, so two cards are equal exactly
// when id and kind match.
VeskTitleBrief card(qint64 id, const char* kind) {
    return VeskTitleBrief{id, QString::number(id), QString::fromLatin1(kind), 0, 0, std::nullopt,
                          0};
}

}  // namespace

TEST(VeskTitleParse, DetailNeedsAnIDAndAName) {
    // An id has to be a whole number, so 12.5 and "x1" fail, and a null name is as bad as a
    // missing one.
    for (const char* text :
         {"[]", R"("x")", "null", R"({"id":1})", R"({"name":"a"})", R"({"id":12.5,"name":"a"})",
          R"({"id":"x1","name":"a"})", R"({"id":1,"name":null})"})
        EXPECT_EQ(VeskTitleParse::detail(json(text)), std::nullopt) << text;
    // Digits in quotes pass as an id, and an empty name is still a name.
    const auto page = VeskTitleParse::detail(json(R"({"id":"42","name":""})"));
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, (VeskTitleDetail{.id = 42, .name = u""_s}));
}

TEST(VeskTitleParse, DetailFieldReadings) {
    // Each list drops what it can't use and keeps the rest. Genres turn a number or boolean into
    // text but skip null, objects and lists; shots take 1 and "2" but not 3.5. The time 17.9 is
    // cut to 17, and age and country lose the blanks around them, a no-break space included.
    const auto full =
        detailWith(R"("name_orig":"Dune","kind":"movie","status":"вышел","total":"1","rating":"8.1",
        "year":2021,"poster_v":3,"descr":"d","genres":["фантастика",5,true,null,{"a":1},[]],"meta":"m",
        "shots":[1,"2",3.5,null],"next_at":17.9,"ratings":{"kp":"7.9","kpVotes":1200.0,"imdb":8,"imdbVotes":"90"},
        "age":" 16+ ","runtime":155,"country":"\u00a0США\t","url":"u")");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (VeskTitleDetail{42,
                                      u"Дюна"_s,
                                      u"Dune"_s,
                                      u"movie"_s,
                                      u"вышел"_s,
                                      1,
                                      8.1,
                                      2021,
                                      3,
                                      u"d"_s,
                                      {u"фантастика"_s, u"5"_s, u"true"_s},
                                      u"m"_s,
                                      {1, 2},
                                      17,
                                      7.9,
                                      1200,
                                      8,
                                      90,
                                      u"16+"_s,
                                      155,
                                      u"США"_s,
                                      u"u"_s}));

    struct Case {
        const char* members;
        std::optional<qint64> year;
        std::optional<qint64> runtime;
        std::optional<QString> age;
        double kp;
        qint64 kpVotes;
    };
    // Year and runtime count only above zero. Trimming the age takes spaces but not a line feed,
    // so "\n18+ " keeps its first character, and an age of blanks alone is no age. A vote count of
    // 1200.5 falls to 0 without harming the score beside it, and votes are read from "kpVotes",
    // not "kp_votes".
    const Case cases[] = {
        {R"("year":0,"runtime":-1)", std::nullopt, std::nullopt, std::nullopt, 0, 0},
        {R"("year":"2019","runtime":"90")", 2019, 90, std::nullopt, 0, 0},
        {R"("age":"   ")", std::nullopt, std::nullopt, std::nullopt, 0, 0},
        {R"("age":"\n18+ ")", std::nullopt, std::nullopt, u"\n18+"_s, 0, 0},
        {R"("age":18)", std::nullopt, std::nullopt, u"18"_s, 0, 0},
        {R"("ratings":[{"kp":1}])", std::nullopt, std::nullopt, std::nullopt, 0, 0},
        {R"("ratings":{"kp":"7.9","kpVotes":1200.5})", std::nullopt, std::nullopt, std::nullopt,
         7.9, 0},
        {R"("ratings":{"kp_votes":5,"kpVotes":"5"})", std::nullopt, std::nullopt, std::nullopt, 0,
         5},
        {R"("genres":"a","shots":{"1":1})", std::nullopt, std::nullopt, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        const auto page = detailWith(c.members);
        ASSERT_TRUE(page) << c.members;
        EXPECT_EQ(page->year, c.year) << c.members;
        EXPECT_EQ(page->runtime, c.runtime) << c.members;
        EXPECT_EQ(page->age, c.age) << c.members;
        EXPECT_EQ(page->kp, c.kp) << c.members;
        EXPECT_EQ(page->kpVotes, c.kpVotes) << c.members;
        // No case holds a usable list: the last one gives text for genres and an object for shots,
        // and both read as empty.
        EXPECT_TRUE(page->genres.isEmpty() && page->shots.isEmpty()) << c.members;
    }
}

TEST(VeskTitleParse, PathsAndWords) {
    EXPECT_EQ(VeskTitleDetail::posterPath(42, 3, 320), u"/api/img/42?w=320&v=3&p=2"_s);
    EXPECT_EQ(VeskTitleDetail::posterPath(42, 0, 320), u"/api/img/42?w=320&p=2"_s);
    // The version joins the path only when it is above zero, so -1 gives the same path as 0.
    EXPECT_EQ(VeskTitleDetail::posterPath(42, -1, 320), VeskTitleDetail::posterPath(42, 0, 320));
    // Id and width go into the path as they are, negative or not.
    EXPECT_EQ(VeskTitleDetail::posterPath(-7, 1, -1), u"/api/img/-7?w=-1&v=1&p=2"_s);
    const VeskTitleDetail page{.id = 42, .posterV = 2};
    EXPECT_EQ(page.posterPath(640), u"/api/img/42?w=640&v=2&p=2"_s);
    EXPECT_EQ(page.shotPath(7, 1280), u"/api/shot/42/7?w=1280"_s);
    // Without an argument a card asks for a width of 320.
    EXPECT_EQ(card(5, "show").posterPath(), u"/api/img/5?w=320&p=2"_s);

    struct Score {
        double value;
        const char* text;
    };
    // An exact tie goes to the even digit: 0.25 gives 0,2 and -1.25 gives -1,2. 0.35 is no tie,
    // because the nearest double lies just below it, hence 0,3. One decimal is shown even for
    // whole scores.
    for (const Score& s :
         {Score{8, "8,0"}, Score{6.96, "7,0"}, Score{7.44, "7,4"}, Score{0.25, "0,2"},
          Score{0.35, "0,3"}, Score{-1.25, "-1,2"}, Score{10, "10,0"}})
        EXPECT_EQ(VeskTitleWords::score(s.value), QString::fromLatin1(s.text)) << s.value;
    {
        // The text must be the same while a Russian locale is in force.
        test::RussianLocale russian;
        EXPECT_EQ(VeskTitleWords::score(7.44), u"7,4"_s);
    }

    for (const char* ours :
         {"/api/read/i/1.jpg", "/api/shot/1/2", "/api/img/1?w=3", "/api/imgp?u=x"})
        EXPECT_TRUE(VeskPictures::isOurs(QString::fromLatin1(ours))) << ours;
    // The match is case-sensitive and starts at the beginning of the path, so a full address fails
    // even when it contains one of our paths. "/api/imgp" passes with a query but not with a
    // further segment.
    for (const char* other :
         {"/API/img/1", "https://vesk.example/api/img/1", "", "/api/imgp/1", "/api/read/1"})
        EXPECT_FALSE(VeskPictures::isOurs(QString::fromLatin1(other))) << other;
}

TEST(VeskTitleParse, SeriesAndCatalogueNumber) {
    struct Series {
        const char* kind;
        bool series;
    };
    // Anything but the exact words "movie" and "game" counts as a series here, even an empty kind
    // or "Movie" with a capital.
    for (const Series& s : {Series{"", true}, Series{"Movie", true}, Series{"movie", false},
                            Series{"game", false}, Series{"anime", true}, Series{"show", true}})
        EXPECT_EQ((VeskTitleDetail{.kind = QString::fromLatin1(s.kind)}).isSeries(), s.series)
            << s.kind;

    struct Link {
        const char* kind;
        const char* url;
        qint64 id;
    };
    // The number is the run of digits right after "/animes/", with leading letters skipped:
    // "z5114-some-name" gives 5114. The first link in the text wins, so 20 is found before 30. The
    // result is 0 for another kind, for no digits ("z-name"), for digits outside ASCII and for
    // twenty nines, which overflow 64 bits.
    const Link links[] = {
        {"anime", "https://shikimori.one/animes/z5114-some-name", 5114},
        {"anime", "https://shikimori.one/animes/5114", 5114},
        {"anime", "HTTPS://SHIKIMORI.ONE/ANIMES/Z5114", 5114},
        {"anime", "see shikimori.me/animes/abc20-x and shikimori.me/animes/30", 20},
        {"show", "https://shikimori.one/animes/5114", 0},
        {"anime", "https://shikimori.one/animes/", 0},
        {"anime", "https://shikimori.one/animes/z-name", 0},
        {"anime", "https://shikimori.one/mangas/12", 0},
        {"anime", "https://shikimori.one/animes/99999999999999999999", 0},
        {"anime", "https://shikimori.one/animes/١٢", 0},
    };
    for (const Link& l : links)
        EXPECT_EQ(
            (VeskTitleDetail{.kind = QString::fromLatin1(l.kind), .url = QString::fromUtf8(l.url)})
                .shikimoriID(),
            l.id)
            << l.url;
}

TEST(VeskTitleParse, Cards) {
    struct Case {
        const char* card;
        std::optional<qint64> id;
    };
    // "title_id" is tried first and "id" only when that can't be read, so "x" falls back to 9. A
    // title_id of 1.5 with no id beside it leaves no card.
    const Case cases[] = {
        {R"({"title_id":7,"id":9,"name":"a"})", 7},
        {R"({"title_id":"x","id":9,"name":"a"})", 9},
        {R"({"id":9})", std::nullopt},
        {R"({"title_id":1.5,"name":"a"})", std::nullopt},
        {R"([1])", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = VeskTitleParse::brief(json(c.card));
        EXPECT_EQ(read ? std::optional<qint64>(read->id) : std::nullopt, c.id) << c.card;
    }
    // Numbers in quotes are read as numbers, a year of -1 becomes no year, and the time "12.7" is
    // cut to 12.
    EXPECT_EQ(VeskTitleParse::brief(
                  json(R"({"id":1,"name":"N","kind":"anime","rating":"7.5","poster_v":"2",
        "year":-1,"at":"12.7"})")),
              (VeskTitleBrief{1, u"N"_s, u"anime"_s, 7.5, 2, std::nullopt, 12}));

    // The row without a name is dropped on its own; its neighbours stay.
    EXPECT_EQ(
        VeskTitleParse::rows(json(R"({"rows":[{"id":1,"name":"a"},{"id":2},{"id":3,"name":"c"}]})"))
            .size(),
        2);
    EXPECT_TRUE(VeskTitleParse::rows(json(R"({"rows":{"id":1,"name":"a"}})")).isEmpty());
    EXPECT_TRUE(VeskTitleParse::rows(json(R"([{"rows":[]}])")).isEmpty());

    struct Next {
        const char* answer;
        std::optional<qint64> next;
        qsizetype cards;
    };
    // A missing, null or fractional "next" means there is no further page, while "3" in quotes
    // works. Even a list in place of the object gives an empty page, not a failure.
    for (const Next& n : {Next{R"({"rows":[{"id":1,"name":"a"}]})", std::nullopt, 1},
                          Next{R"({"next":null})", std::nullopt, 0}, Next{R"({"next":"3"})", 3, 0},
                          Next{R"({"next":2.5})", std::nullopt, 0}, Next{"[]", std::nullopt, 0}}) {
        const auto page = VeskTitleParse::page(json(n.answer));
        EXPECT_EQ(page.next, n.next) << n.answer;
        EXPECT_EQ(page.rows.size(), n.cards) << n.answer;
    }

    // A group needs only an id, unlike a card: without a name it stays, with empty text and no
    // rows. The group that has a name but no id is dropped.
    EXPECT_EQ(VeskTitleParse::because(json(R"({"because":[{"name":"x"},{"id":1},{"id":"2","name":5,
        "rows":[{"id":3,"name":"c"}]},7]})")),
              (QList<VeskBecause>{{1, u""_s, {}},
                                  {2, u"5"_s, {{3, u"c"_s, u""_s, 0, 0, std::nullopt, 0}}}}));
    EXPECT_TRUE(VeskTitleParse::because(json(R"({"because":{}})")).isEmpty());
}

TEST(VeskTitleParse, ContinueWatching) {
    // This list uses keys such as "titleId", so the first member, written with "title_id", is
    // skipped despite its name. The third lacks a name. A position of true is no number and reads
    // as 0.
    const auto items = VeskTitleParse::continueItems(json(R"({"items":[
        {"title_id":1,"name":"old keys"},
        {"titleId":2,"name":"Сериал","season":"1","num":"3.5","position":true,"duration":1400,"kind":"show",
         "posterV":4,"updatedAt":"99"},
        {"titleId":3},
        "x"]})"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0], (VeskContinueItem{2, 1, 3.5, 0, 1400, u"Сериал"_s, u"show"_s, 4, 99}));
    // The card made from an item carries its poster version but not its update time: the last
    // member is 0, not 99.
    EXPECT_EQ(items[0].brief(), (VeskTitleBrief{2, u"Сериал"_s, u"show"_s, 0, 4, std::nullopt, 0}));
    EXPECT_TRUE(VeskTitleParse::continueItems(json(R"({"items":{}})")).isEmpty());
}

TEST(VeskTitleParse, EpisodeFactsByKey) {
    // Facts are filed under "season:num", with season 0 when none is given. The numbers 2 and "2"
    // make the same key, so the later member replaces the first one whole. A member without a
    // readable num has no key and is left out.
    const auto facts = VeskTitleParse::episodeInfo(json(R"({"episodes":[
        {"season":1,"num":2,"name":"first"},
        {"season":1,"num":"2","name":"  second\t","still":"/api/shot/1/2","at":5},
        {"season":1,"num":2.5,"still":"https://x/api/shot/1"},
        {"num":2,"name":"   "},
        {"num":true},
        {"season":1},
        3]})"));
    EXPECT_EQ(facts.keys(), (QStringList{u"0:2"_s, u"1:2"_s, u"1:2.5"_s}));
    EXPECT_EQ(facts[u"1:2"_s], (VeskEpisodeInfo{1, 2, u"second"_s, u"/api/shot/1/2"_s, 5}));
    // The still was a full address, not a path of ours, so it is left out while the episode stays.
    EXPECT_EQ(facts[u"1:2.5"_s].still, std::nullopt);
    // A name made of blanks is empty after trimming and counts as none.
    EXPECT_EQ(facts[u"0:2"_s].name, std::nullopt);
    PlayEpisode episode{.season = 1, .num = 2};
    // An episode to be played builds the same key, which is how its facts are looked up.
    EXPECT_TRUE(facts.contains(episode.key()));
    EXPECT_TRUE(VeskTitleParse::episodeInfo(json("[]")).isEmpty());
}

TEST(VeskTitleParse, VideoKindsAndMixing) {
    const QList<VeskTitleBrief> all{card(1, "movie"), card(2, "game"), card(3, ""),
                                    card(4, "Movie"), card(5, "show"), card(6, "anime")};
    // Kinds must match exactly here. The empty kind and "Movie" are dropped, although isSeries
    // counts both as series.
    EXPECT_EQ(VeskTitleParse::video(all),
              (QList<VeskTitleBrief>{card(1, "movie"), card(5, "show"), card(6, "anime")}));

    const QList<VeskTitleBrief> cards{card(1, "anime"), card(2, "movie"), card(3, "anime"),
                                      card(4, "show"), card(5, "anime")};
    const auto ids = [](const QList<VeskTitleBrief>& list) {
        QList<qint64> out;
        for (const auto& c : list) out.append(c.id);
        return out;
    };
    struct Case {
        QStringList order;
        qint64 limit;
        QList<qint64> ids;
    };
    // Cards are dealt in rounds, one per kind: first the kinds in the given order, then the others
    // as they first appear. For "movie" the first round gives 2, 1, 4, and the anime left over
    // follow as 3 and 5. A kind with no cards is passed over, a kind named twice deals each of its
    // cards twice, and a limit of zero or less gives nothing.
    const Case cases[] = {
        {{u"movie"_s}, 10, {2, 1, 4, 3, 5}},
        {{u"movie"_s}, 2, {2, 1}},
        {{u"movie"_s}, 0, {}},
        {{u"movie"_s}, -1, {}},
        {{u"game"_s, u"show"_s}, 10, {4, 1, 2, 3, 5}},
        {{u"anime"_s, u"anime"_s}, 10, {1, 1, 2, 4, 3, 3, 5, 5}},
        {{}, 3, {1, 2, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(VeskTitleParse::mixKinds(cards, c.order, c.limit)), c.ids)
            << c.order.join(u',').toStdString();
}

TEST(VeskTitleParse, VoiceCount) {
    const PlayEpisode wanted{.season = 1, .num = 2};
    const auto source = [](QStringList voices, QList<PlayDub> dubs, PlayEpisode episode) {
        return PlaySource{.id = u"s"_s, .voices = voices, .dubs = dubs, .episodes = {episode}};
    };
    const PlayEpisode withOwn{.season = 1, .num = 2, .voices = {u"Studio"_s, u""_s, u"Кубик"_s}};
    // Only index 0 fits a source with a single dub; 7 and -1 point outside the list and are
    // skipped.
    const PlayEpisode withDubs{.season = 1, .num = 2, .voices = {u"Own"_s}, .dubs = {0, 7, -1}};
    const PlayEpisode outOfRange{.season = 1, .num = 2, .voices = {u"Own"_s}, .dubs = {7}};
    const PlayEpisode plain{.season = 1, .num = 2};
    const PlayEpisode other{.season = 2, .num = 2, .voices = {u"X"_s}};
    struct Case {
        const char* what;
        QList<PlaySource> sources;
        qint64 count;
    };
    // Voices are gathered from each source that holds the episode, and names differing only in
    // case count once: "Studio" and "STUDIO" with "Кубик" make 2. An episode's dubs replace its
    // own voices even when no index fits, hence 0 and not 1 for that case. An empty own voice is
    // not counted, but an empty dub voice is. With neither dubs nor own voices, a source adds a
    // single voice, however many it lists.
    const Case cases[] = {
        {"no source holds it", {source({u"A"_s}, {}, other)}, 0},
        {"own voices", {source({u"A"_s}, {}, withOwn)}, 2},
        {"case is ignored across sources",
         {source({}, {}, withOwn), source({u"STUDIO"_s}, {}, plain)},
         2},
        {"dubs win over own voices", {source({u"A"_s}, {{u"Dub"_s, u"b"_s}}, withDubs)}, 1},
        {"dub indexes all out of range add nothing",
         {source({u"A"_s}, {{u"Dub"_s, u"b"_s}}, outOfRange)},
         0},
        {"an empty dub voice counts", {source({}, {{u""_s, u"b"_s}}, withDubs)}, 1},
        {"first source voice when the episode has none",
         {source({u""_s, u"B"_s, u"C"_s}, {}, plain)},
         1},
        {"no voices at all", {source({}, {}, plain)}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VeskTitleParse::voiceCount(wanted, c.sources), c.count) << c.what;
}
