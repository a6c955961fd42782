/*
 * Feeds literal JSON texts to PlayParse and compares what comes back with whole expected values.
 * Text goes through json() into a VeskJSON and on into one PlayParse function; withSource and
 * episodeOf first wrap a fragment in the least JSON that is accepted, so a case table can vary a
 * few members. The cases pin down a tolerant reading: a field of the wrong type falls back to a
 * default, a list entry lacking its key field is dropped, and a missing title ID or hls refuses
 * the whole object. The tests share no state.
 */
#include "vesk/PlayParse.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// Unwraps the parse result unchecked, so the text must be valid JSON. A bare string or null works
// as a root too, and some cases below rely on that.
VeskJSON json(const char* text) {
    return VeskJSON::fromData(text).value();
}

// One source wrapping the given source members, in a sources answer.
std::optional<PlaySources> withSource(const char* members) {
    // The title is needed because an answer without a whole-number ID is refused. The temporary
    // QByteArray lives to the end of this statement, so the pointer from constData() stays valid
    // during the parse.
    return PlayParse::sources(
        json(("{\"title\":{\"id\":1},\"sources\":[{" + QByteArray(members) + "}]}").constData()));
}

// Supplies the hls that an episode can't do without. The members must not be empty, or the comma
// before them would make the JSON invalid.
std::optional<PlayEpisode> episodeOf(const char* members) {
    return PlayParse::episode(json(("{\"hls\":\"h\"," + QByteArray(members) + "}").constData()));
}

}  // namespace

TEST(PlayParse, ReadsAWholeSourcesAnswer) {
    const auto answer = PlayParse::sources(json(R"({
      "title":{"id":"42","name":"Клинок","kind":"anime","poster_v":3,"extra":1},
      "sources":[
        {"id":"a","label":"Альфа","voices":["AniLibria",5],"ttl":"300",
         "subtitles":[{"url":"s.vtt","label":"RU"},{"label":"no url"}],
         "dubs":[{"voice":"AniLibria","base":"https://cdn/a"},{"voice":"x"}],
         "episodes":[
           {"hls":"e1.m3u8","season":1,"num":1,"name":"  Начало\t","srcSeason":"2",
            "skip":[{"start":0,"stop":90,"label":"op"},{"start":"x","stop":3}],
            "dubs":[0],"poster":"/api/shot/42/1"},
           {"name":"no hls"}
         ]},
        {"label":"no id"},
        {"id":12}
      ]})"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->title, (PlayTitle{42, u"Клинок"_s, u"anime"_s, 3}));
    // Three objects went in; the one without an id is dropped and the others keep their order.
    ASSERT_EQ(answer->sources.size(), 2);

    const PlaySource& a = answer->sources[0];
    EXPECT_EQ(a.id, u"a"_s);
    EXPECT_EQ(a.label, u"Альфа"_s);
    EXPECT_EQ(a.voices, (QStringList{u"AniLibria"_s, u"5"_s}));
    EXPECT_EQ(a.ttl, 300);
    // PlaySub holds the label before the url, the reverse of the JSON above. The subtitle without
    // a url is dropped, as is the dub without a base.
    EXPECT_EQ(a.subtitles, (QList<PlaySub>{{u"RU"_s, u"s.vtt"_s}}));
    EXPECT_EQ(a.dubs, (QList<PlayDub>{{u"AniLibria"_s, u"https://cdn/a"_s}}));
    ASSERT_EQ(a.episodes.size(), 1);
    const PlayEpisode& e = a.episodes[0];
    EXPECT_EQ(e.hls, u"e1.m3u8"_s);
    EXPECT_EQ(e.name, u"Начало"_s);
    EXPECT_EQ(e.srcSeason, 2);
    // The second mark is dropped whole because its start "x" is not a number.
    EXPECT_EQ(e.skip, (QList<PlayMark>{{0, 90, u"op"_s}}));
    EXPECT_EQ(e.dubs, (QList<qint64>{0}));
    EXPECT_EQ(e.poster, u"/api/shot/42/1"_s);

    // A source with nothing but an id: the number becomes text, the label falls back to it, and
    // the ttl becomes 600.
    const PlaySource& twelve = answer->sources[1];
    EXPECT_EQ(twelve.id, u"12"_s);
    EXPECT_EQ(twelve.label, u"12"_s);
    EXPECT_EQ(twelve.ttl, 600);
}

TEST(PlayParse, SourcesNeedATitleWithAWholeNumberID) {
    // The ID may be a number or digits in a string, but a fraction, a trailing space or a boolean
    // refuses the answer, just like a missing title.
    const char* refused[] = {
        R"([])",
        R"({})",
        R"({"sources":[]})",
        R"({"title":[]})",
        R"({"title":{"name":"x"}})",
        R"({"title":{"id":12.5}})",
        R"({"title":{"id":"12 "}})",
        R"({"title":{"id":true}})",
        R"("x")",
    };
    for (const char* text : refused)
        EXPECT_EQ(PlayParse::sources(json(text)), std::nullopt) << text;
    // A negative ID is still a whole number. The other title fields are optional, and a sources
    // value that is not a list gives an empty list instead of a refusal.
    const auto bare = PlayParse::sources(json(R"({"title":{"id":-3},"sources":"x"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->title, (PlayTitle{-3, u""_s, u""_s, 0}));
    EXPECT_TRUE(bare->sources.isEmpty());
}

TEST(PlayParse, SourceIDAndTTLReadings) {
    struct Case {
        const char* members;
        // No value means the source must be dropped; the ttl of such a row is not compared.
        std::optional<QString> id;
        qint64 ttl;
    };
    // Scalars turn into ID text, so 2.5 gives "2.5", and even an empty string counts as an ID. A
    // ttl must be whole: "300" reads as 300, 300.5 falls back to 600, and -5 passes without a
    // range check.
    const Case cases[] = {
        {R"("id":true)", u"true"_s, 600},         {R"("id":"","ttl":300)", u""_s, 300},
        {R"("id":"a","ttl":"300")", u"a"_s, 300}, {R"("id":"a","ttl":300.5)", u"a"_s, 600},
        {R"("id":"a","ttl":-5)", u"a"_s, -5},     {R"("id":2.5)", u"2.5"_s, 600},
        {R"("id":[1])", std::nullopt, 0},         {R"("id":null)", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const auto answer = withSource(c.members);
        ASSERT_TRUE(answer) << c.members;
        if (!c.id) {
            EXPECT_TRUE(answer->sources.isEmpty()) << c.members;
            continue;
        }
        ASSERT_EQ(answer->sources.size(), 1) << c.members;
        EXPECT_EQ(answer->sources[0].id, *c.id) << c.members;
        EXPECT_EQ(answer->sources[0].ttl, c.ttl) << c.members;
    }
}

TEST(PlayParse, EpisodeFieldReadings) {
    struct Case {
        const char* members;
        double num;
        std::optional<QString> name;
        std::optional<QString> poster;
        QList<qint64> dubs;
    };
    // Name trimming takes off tabs, no-break and em spaces but keeps a leading newline, and a name
    // left blank counts as absent. A poster must begin with the lower-case path, so a full address
    // is refused. In dubs, entries that are not whole numbers are skipped: six elements give 1, 2
    // and -1.
    const Case cases[] = {
        {R"("num":"7.5")", 7.5, std::nullopt, std::nullopt, {}},
        {R"("num":" 7")", 0, std::nullopt, std::nullopt, {}},
        {R"("num":true)", 0, std::nullopt, std::nullopt, {}},
        {R"("name":" \t ")", 0, std::nullopt, std::nullopt, {}},
        {"\"name\":\"\\u00a0Серия 1\\u2003\"", 0, u"Серия 1"_s, std::nullopt, {}},
        {R"("name":"\nСерия")", 0, u"\nСерия"_s, std::nullopt, {}},
        {R"("name":5)", 0, u"5"_s, std::nullopt, {}},
        {R"("poster":"/api/shot/1/2?w=3")", 0, std::nullopt, u"/api/shot/1/2?w=3"_s, {}},
        {R"("poster":"https://host/api/shot/1")", 0, std::nullopt, std::nullopt, {}},
        {R"("poster":"/API/shot")", 0, std::nullopt, std::nullopt, {}},
        {R"("dubs":[1,"2",2.5,true,null,-1])", 0, std::nullopt, std::nullopt, {1, 2, -1}},
        {R"("dubs":{"0":1})", 0, std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto e = episodeOf(c.members);
        ASSERT_TRUE(e) << c.members;
        EXPECT_EQ(e->num, c.num) << c.members;
        EXPECT_EQ(e->name, c.name) << c.members;
        EXPECT_EQ(e->poster, c.poster) << c.members;
        EXPECT_EQ(e->dubs, c.dubs) << c.members;
    }
    EXPECT_EQ(PlayParse::episode(json(R"({"num":1})")), std::nullopt);
    EXPECT_EQ(PlayParse::episode(json(R"({"hls":null})")), std::nullopt);
    // An empty hls is present and therefore accepted, unlike a missing or null one.
    const auto emptyHls = PlayParse::episode(json(R"({"hls":""})"));
    ASSERT_TRUE(emptyHls);
    EXPECT_EQ(*emptyHls, (PlayEpisode{.hls = u""_s}));
}

TEST(PlayParse, MarksNeedBothEndsAndPassUncheckedOtherwise) {
    const auto e = episodeOf(R"("skip":[{"start":"12.5","stop":3},{"start":1},{"stop":2},"x",
        {"start":-4,"stop":-9,"label":7}])");
    ASSERT_TRUE(e);
    // The stop may lie before the start, as in 12.5 to 3; parsing checks just that both ends are
    // numbers.
    EXPECT_EQ(e->skip, (QList<PlayMark>{{12.5, 3, u""_s}, {-4, -9, u"7"_s}}));
}

TEST(PlayParse, TextListsKeepOneEntryPerElement) {
    // Unreadable elements become empty texts instead of vanishing, so positions in the list still
    // match the JSON.
    EXPECT_EQ(PlayParse::strings(json(R"(["a",5,2.5,true,null,[1],{}])")),
              (QStringList{u"a"_s, u"5"_s, u"2.5"_s, u"true"_s, u""_s, u""_s, u""_s}));
    EXPECT_TRUE(PlayParse::strings(VeskJSON::Optional()).isEmpty());
    EXPECT_TRUE(PlayParse::strings(json(R"("a")")).isEmpty());
    // Unlike strings, this drops elements: those without a url go, while an unreadable label just
    // becomes empty.
    EXPECT_EQ(PlayParse::subs(json(R"([{"url":1},{"label":"x"},{"url":"u","label":["x"]},3])")),
              (QList<PlaySub>{{u""_s, u"1"_s}, {u""_s, u"u"_s}}));
}

TEST(PlayParse, DubAnswers) {
    using File = PlayParse::DubAnswer::File;
    struct Case {
        const char* text;
        PlayParse::DubAnswer answer;
    };
    // A missing files member gives no list, whereas null or a wrong type gives an empty one. For
    // ok, true and "true" count but 1 and "yes" don't. A file needs a url and a whole height above
    // 0, so of six entries just "720" and 1 remain.
    const Case cases[] = {
        {R"({"ok":"true"})", {true, {}, std::nullopt}},
        {R"({"ok":1})", {false, {}, std::nullopt}},
        {R"({"ok":"yes","files":[]})", {false, {}, QList<File>{}}},
        {R"({"ok":true,"files":"x"})", {true, {}, QList<File>{}}},
        {R"({"ok":true,"files":null})", {true, {}, QList<File>{}}},
        {R"({"ok":true,"files":[{"height":0,"url":"a"},{"height":"720","url":"b"},{"height":1080},
            {"url":"c"},{"height":480.5,"url":"d"},{"height":1,"url":2}]})",
         {true, {}, QList<File>{{720, u"b"_s}, {1, u"2"_s}}}},
        {R"({"ok":true,"subtitles":[{"url":"s","label":"EN"}]})",
         {true, {{u"EN"_s, u"s"_s}}, std::nullopt}},
        {R"([{"ok":true}])", {false, {}, std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlayParse::dub(json(c.text)), c.answer) << c.text;
}

TEST(PlayParse, ProgressRows) {
    const auto rows = PlayParse::progress(json(R"({"progress":[
        {"num":3,"season":"2","position":"61.5","duration":1400,"finished":"true","updatedAt":17.9},
        {"num":" 4"},
        {"season":1},
        {"num":"5","updatedAt":"1.5e3"},
        {"num":6,"updatedAt":"1e30","finished":1},
        {"num":7,"updatedAt":-17.9}
      ]})"));
    // Rows without a readable num are dropped, and " 4" with its space is unreadable. Times lose
    // their fraction towards zero, so -17.9 gives -17, and 1e30, too large for 64 bits, gives 0.
    EXPECT_EQ(rows, (QList<PlayProgressRow>{
                        {2, 3, 61.5, 1400, true, 17},
                        {0, 5, 0, 0, false, 1500},
                        {0, 6, 0, 0, false, 0},
                        {0, 7, 0, 0, false, -17},
                    }));
    for (const char* empty : {R"({})", R"({"progress":{}})", R"([])", R"(null)"})
        EXPECT_TRUE(PlayParse::progress(json(empty)).isEmpty()) << empty;
}

TEST(PlayParse, PreferencesDefaultsAndReadings) {
    const PlayPrefs defaults{};
    for (const char* text : {R"([])", R"({})", R"({"prefs":[]})", R"({"prefs":"x"})",
                             R"({"prefs":{}})", R"({"prefs":{"player":[]}})"})
        EXPECT_EQ(PlayParse::prefs(json(text)), defaults) << text;

    // Map keys must read as whole numbers, so "+7" becomes 7 and "x1" is dropped. Blank or null
    // voices are dropped too, but kept ones are not trimmed.
    const PlayPrefs read = PlayParse::prefs(json(R"({"prefs":{
        "voice":" AniDUB ","subs":"",
        "voices":{"12":"Кубик","+7":" Studio ","x1":"Drop","8":"  ","9":5,"10":null},
        "player":{"autoNext":"false","autoSkip":"true","source":" a "}}})"));
    EXPECT_EQ(read.voice, u" AniDUB "_s);
    EXPECT_EQ(read.subs, u""_s);
    EXPECT_EQ(read.voices,
              (QMap<qint64, QString>{{7, u" Studio "_s}, {9, u"5"_s}, {12, u"Кубик"_s}}));
    EXPECT_FALSE(read.autoNext);
    EXPECT_TRUE(read.autoSkip);
    EXPECT_EQ(read.source, u" a "_s);

    struct Flags {
        const char* player;
        bool autoNext;
        bool autoSkip;
    };
    // Without a usable value autoNext is true and autoSkip false. Numbers and other spellings such
    // as "TRUE" or "no" leave these defaults alone.
    const Flags flags[] = {
        {R"({"autoNext":false,"autoSkip":true})", false, true},
        {R"({"autoNext":"no","autoSkip":1})", true, false},
        {R"({"autoNext":0,"autoSkip":"TRUE"})", true, false},
        {R"({"autoNext":"False"})", true, false},
        {R"({"autoNext":null})", true, false},
    };
    for (const Flags& f : flags) {
        const PlayPrefs p = PlayParse::prefs(
            json(("{\"prefs\":{\"player\":" + QByteArray(f.player) + "}}").constData()));
        EXPECT_EQ(p.autoNext, f.autoNext) << f.player;
        EXPECT_EQ(p.autoSkip, f.autoSkip) << f.player;
    }
    // A blank voice or source counts as not set, while the empty subs above was kept as a value.
    const PlayPrefs blank =
        PlayParse::prefs(json(R"({"prefs":{"voice":"\t","player":{"source":"  "}}})"));
    EXPECT_EQ(blank.voice, std::nullopt);
    EXPECT_EQ(blank.source, std::nullopt);
}

TEST(PlayParse, SkipIntervals) {
    // A missing end drops the interval, an unreadable len becomes 0. The negative start is kept
    // here; PlayRules::marks clips it later.
    EXPECT_EQ(PlayParse::skips(json(R"({"skips":[{"type":"op","start":"12.5","stop":90},
        {"start":1},{"type":"ed","start":1300,"stop":1390,"len":"1400"},{"stop":5,"start":-2,"len":true}]})")),
              (QList<PlayParse::Skip>{
                  {u"op"_s, 12.5, 90, 0}, {u"ed"_s, 1300, 1390, 1400}, {u""_s, -2, 5, 0}}));
    EXPECT_TRUE(PlayParse::skips(json(R"({"skips":{}})")).isEmpty());
}
