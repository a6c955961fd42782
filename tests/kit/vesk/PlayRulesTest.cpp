/*
 * Checks how PlayRules decides what to play and from where. The central function is pick, which
 * takes a title, its sources, the watch progress, the wishes of the caller and the preferences,
 * and gives a source, an episode and a start time. Its tests vary one group of inputs at a time;
 * the others call the smaller rules directly, on resuming, anime seasons, voices, episode order
 * and dub addresses. The builders ep, src and row make the input values, and sources often differ
 * in a single episode or voice, so that the chosen one reveals the rule that applied.
 */
#include "vesk/PlayRules.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// The hls is the same in each built episode, so two of them are equal when season, number, voices
// and dubs agree. Expected results can therefore be built anew instead of taken from the source.
PlayEpisode ep(qint64 season, double num, QStringList voices = {}, QList<qint64> dubs = {}) {
    return PlayEpisode{.season = season, .num = num, .hls = u"h"_s, .voices = voices, .dubs = dubs};
}

// The label repeats the id, so a source built twice from the same arguments compares equal.
PlaySource src(QString id, QList<PlayEpisode> episodes, QStringList voices = {},
               QList<PlayDub> dubs = {}) {
    return PlaySource{.id = id, .label = id, .voices = voices, .dubs = dubs, .episodes = episodes};
}

// Position and duration are in seconds; updatedAt needs no real clock here, as the cases use small
// numbers for the order in time.
PlayProgressRow row(qint64 season, double num, double position, double duration, bool finished,
                    qint64 updatedAt) {
    return PlayProgressRow{season, num, position, duration, finished, updatedAt};
}

// The ID 1 is also the key for stored voices further down. The kind "anime" is what brings in the
// rules for a single season.
const PlayTitle show{1, u"Сериал"_s, u"show"_s, 0};
const PlayTitle anime{2, u"Аниме"_s, u"anime"_s, 0};

// Runs pick with a voice lookup that finds nothing and no last voice, so with default preferences
// no voice influences the choice.
std::optional<PlayRules::Pick> pickOf(const PlayTitle& title, const QList<PlaySource>& sources,
                                      const QList<PlayProgressRow>& progress = {},
                                      std::optional<double> wantEp = std::nullopt,
                                      std::optional<qint64> wantSn = std::nullopt,
                                      std::optional<QString> wantSource = std::nullopt,
                                      PlayPrefs prefs = {}) {
    return PlayRules::pick(
        title, sources, progress, wantEp, wantSn, wantSource, prefs,
        [](qint64) { return std::optional<QString>(); }, std::nullopt);
}

// Gives a short text such as "a 1:5", source id and then season and number, so that a table row
// can state the expected choice in one string.
QString chosen(const std::optional<PlayRules::Pick>& pick) {
    if (!pick) return u"none"_s;
    return pick->source.id + u' ' + pick->episode.key();
}

}  // namespace

TEST(PlayRules, ResumePoint) {
    struct Case {
        double position;
        double duration;
        bool finished;
        double resume;
    };
    // An unfinished row resumes once past 10 s, even if the duration is unknown. A finished one
    // can resume too, but not near the start (50), without a duration, or near the end: with 180 s
    // left it starts over, with 181.5 it goes on. The 200 s left of 1500 are still too near the
    // end, so the seconds left do not decide alone.
    const Case cases[] = {
        {100, 1500, true, 100}, {1300, 1500, true, 0},     {50, 1500, true, 0},
        {10, 1500, false, 0},   {10.5, 1500, false, 10.5}, {1400, 0, false, 1400},
        {100, 0, true, 0},      {1000, 1180, true, 0},     {1000, 1181.5, true, 1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayRules::resumeAt(row(1, 1, c.position, c.duration, c.finished, 0)), c.resume)
            << c.position << " of " << c.duration;
    // Without a row playback starts at the beginning.
    EXPECT_EQ(PlayRules::resumeAt(std::nullopt), 0);
}

TEST(PlayRules, AnimeSeasonAndMerge) {
    // Episode 0 of season 0 is ignored when the seasons are gathered, so these two sources agree
    // on season 2.
    const QList<PlaySource> sources{src(u"a"_s, {ep(0, 0), ep(2, 1), ep(2, 2)}),
                                    src(u"b"_s, {ep(2, 3)})};
    EXPECT_EQ(PlayRules::animeSeasonOf(u"anime"_s, sources), 2);
    EXPECT_EQ(PlayRules::animeSeasonOf(u"Anime"_s, sources), std::nullopt);
    // Two seasons are ambiguous and give no season, as does season 0 alone below.
    EXPECT_EQ(PlayRules::animeSeasonOf(u"anime"_s, {src(u"a"_s, {ep(1, 1), ep(2, 1)})}),
              std::nullopt);
    EXPECT_EQ(PlayRules::animeSeasonOf(u"anime"_s, {src(u"a"_s, {ep(0, 1)})}), std::nullopt);
    EXPECT_EQ(PlayRules::animeSeasonOf(u"anime"_s, {src(u"a"_s, {ep(0, 0)})}), std::nullopt);

    // Finished beats unfinished whatever the times; between equals the later wins, a tie keeps the
    // first.
    EXPECT_EQ(PlayRules::onSeason({row(1, 3, 700, 1400, true, 5), row(2, 3, 200, 1400, false, 9),
                                   row(1, 4, 100, 1400, false, 5), row(1, 4, 300, 1400, false, 6),
                                   row(1, 5, 100, 0, false, 5), row(1, 5, 300, 0, false, 5),
                                   row(3, -0.0, 1, 0, false, 1), row(3, 0, 2, 0, false, 2)},
                                  2),
              (QList<PlayProgressRow>{row(2, 3, 700, 1400, true, 5), row(2, 4, 300, 1400, false, 6),
                                      row(2, 5, 100, 0, false, 5), row(2, 0, 2, 0, false, 2)}));
}

TEST(PlayRules, PickScenarios) {
    // Episode 5 exists in a alone, 12 and 13 in b alone, so the chosen source shows whether the
    // search went beyond the first one.
    const QList<PlaySource> twoSeasons{src(u"a"_s, {ep(1, 1), ep(1, 5), ep(2, 1), ep(2, 2)}),
                                       src(u"b"_s, {ep(1, 1), ep(1, 12), ep(1, 13), ep(2, 1)})};
    // The one real season is 2, and it has a gap after its first episode.
    const QList<PlaySource> animeSources{src(u"a"_s, {ep(0, 0), ep(2, 1), ep(2, 3), ep(2, 4)})};
    struct Case {
        const char* what;
        PlayTitle title;
        QList<PlaySource> sources;
        QList<PlayProgressRow> progress;
        std::optional<double> wantEp;
        std::optional<qint64> wantSn;
        std::optional<QString> wantSource;
        const char* chosen;
        // Not compared when no pick is expected.
        double startAt;
    };
    // A wanted episode comes first, even from another season. If it exists nowhere, the latest
    // resumable row decides: of the rows updated at 1, 7 and 9, the last is finished and near its
    // end, so 2:1 at 500 wins. Next comes the episode after the last finished one, so 1:12 leads
    // to 1:13 in source b, and a gap from 1:1 leads to 1:5. Failing that, the first episode plays
    // from 0.
    const Case cases[] = {
        {"no sources", show, {}, {}, 1, std::nullopt, std::nullopt, "none", 0},
        {"anime with wanted season 1 looks in its one season",
         anime,
         animeSources,
         {row(1, 3, 200, 1400, false, 1)},
         3,
         1,
         std::nullopt,
         "a 2:3",
         200},
        {"anime without a wanted season",
         anime,
         animeSources,
         {},
         3,
         std::nullopt,
         std::nullopt,
         "a 2:3",
         0},
        {"wanted season missing falls back to another season",
         show,
         twoSeasons,
         {},
         5,
         2,
         std::nullopt,
         "a 1:5",
         0},
        {"wanted 99 falls back past the last finished",
         show,
         twoSeasons,
         {row(1, 1, 0, 0, true, 1)},
         99,
         std::nullopt,
         std::nullopt,
         "a 1:5",
         0},
        {"wanted source with the episode", show, twoSeasons, {}, 1, 2, u"b"_s, "b 2:1", 0},
        {"wanted source without the episode is passed over",
         show,
         twoSeasons,
         {},
         5,
         std::nullopt,
         u"b"_s,
         "a 1:5",
         0},
        {"latest resumable row decides",
         show,
         twoSeasons,
         {row(1, 1, 300, 1400, false, 1), row(2, 1, 500, 1400, false, 7),
          row(1, 5, 1300, 1400, true, 9)},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "a 2:1",
         500},
        {"next after the last finished moves to the source that has it",
         show,
         twoSeasons,
         {row(1, 12, 1380, 1400, true, 5)},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "b 1:13",
         0},
        {"resumable row naming a missing episode falls back",
         show,
         twoSeasons,
         {row(1, 1, 0, 0, true, 1), row(9, 9, 300, 1400, false, 8)},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "a 1:5",
         0},
        {"nothing watched starts at the first episode",
         show,
         twoSeasons,
         {},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "a 1:1",
         0},
        {"everything finished plays the first episode",
         show,
         {src(u"a"_s, {ep(1, 1), ep(1, 2)})},
         {row(1, 2, 1400, 1400, true, 1)},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "a 1:1",
         0},
        {"a source without episodes gives nothing",
         show,
         {src(u"a"_s, {})},
         {},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "none",
         0},
    };
    for (const Case& c : cases) {
        // The preferences stay at their defaults here; voices and preferred sources have their own
        // test below.
        const auto pick = pickOf(c.title, c.sources, c.progress, c.wantEp, c.wantSn, c.wantSource);
        EXPECT_EQ(chosen(pick), QString::fromUtf8(c.chosen)) << c.what;
        // A wrong missing pick has already failed in the comparison above, so this check just
        // keeps the access valid.
        if (pick) {
            EXPECT_EQ(pick->startAt, c.startAt) << c.what;
        }
    }
}

TEST(PlayRules, PickMergesAnimeProgressAndHandsItBack) {
    // The progress below holds the same episode under seasons 1 and 2. Read separately, the newer
    // row at 30 s would resume 2:2; merged, the finished row wins and 2:3 is next.
    const QList<PlaySource> sources{src(u"a"_s, {ep(2, 1), ep(2, 2), ep(2, 3)})};
    const auto pick =
        pickOf(anime, sources, {row(1, 2, 1400, 1400, true, 1), row(2, 2, 30, 1400, false, 2)});
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->episode.key(), u"2:3"_s);
    // The caller gets the merged rows back, with the season changed from 1 to 2.
    EXPECT_EQ(pick->progress, (QList<PlayProgressRow>{row(2, 2, 1400, 1400, true, 1)}));
}

TEST(PlayRules, PickVoicesComeFromTheDeviceThenThePreferences) {
    // The sources have the same episode and differ in their voice alone, so the chosen source
    // tells which voice was looked for.
    const QList<PlaySource> sources{src(u"a"_s, {ep(1, 1)}, {u"AniDUB"_s}),
                                    src(u"b"_s, {ep(1, 1)}, {u"Кубик в Кубе"_s}),
                                    src(u"c"_s, {ep(1, 1)}, {u"Studio"_s})};
    struct Case {
        const char* what;
        // What the lookup on the device answers for the title.
        std::optional<QString> local;
        // Keyed by title ID; an entry for title 7 must not affect the show, whose ID is 1.
        QMap<qint64, QString> stored;
        std::optional<QString> lastVoice;
        std::optional<QString> prefVoice;
        std::optional<QString> prefSource;
        const char* source;
    };
    // The voice is taken from the first that exists: device voice of the title, stored voice of
    // the title, last voice used, preferred voice. Part of a name is enough, so "Кубик" finds
    // "Кубик в Кубе". A preferred source gives way just when another source has the voice set for
    // the title; the last voice is too weak for that, so b stays although c has Studio.
    const Case cases[] = {
        {"device voice of the title",
         u"кубик в кубе"_s,
         {{1, u"Studio"_s}},
         u"Studio"_s,
         std::nullopt,
         std::nullopt,
         "b"},
        {"stored voice of the title",
         std::nullopt,
         {{1, u"studio"_s}},
         u"AniDUB"_s,
         std::nullopt,
         std::nullopt,
         "c"},
        {"last voice of the device",
         std::nullopt,
         {{7, u"studio"_s}},
         u"Кубик"_s,
         u"Studio"_s,
         std::nullopt,
         "b"},
        {"preferred voice", std::nullopt, {}, std::nullopt, u"studio"_s, std::nullopt, "c"},
        {"preferred source without the title voice is passed over",
         u"Studio"_s,
         {},
         std::nullopt,
         std::nullopt,
         u"a"_s,
         "c"},
        {"preferred source stays when nobody has the title voice",
         u"Nobody"_s,
         {},
         std::nullopt,
         std::nullopt,
         u"b"_s,
         "b"},
        {"preferred source beats a wanted voice that is not the title's",
         std::nullopt,
         {},
         u"Studio"_s,
         std::nullopt,
         u"b"_s,
         "b"},
    };
    for (const Case& c : cases) {
        PlayPrefs prefs;
        prefs.voices = c.stored;
        prefs.voice = c.prefVoice;
        prefs.source = c.prefSource;
        int calls = 0;
        const auto pick = PlayRules::pick(
            show, sources, {}, std::nullopt, std::nullopt, std::nullopt, prefs,
            [&](qint64 id) {
                // The counter is checked after the pick: the lookup must run exactly once, even if
                // nothing is found.
                ++calls;
                EXPECT_EQ(id, show.id);
                return c.local;
            },
            c.lastVoice);
        ASSERT_TRUE(pick) << c.what;
        EXPECT_EQ(pick->source.id, QString::fromUtf8(c.source)) << c.what;
        EXPECT_EQ(calls, 1) << c.what;
    }
}

TEST(PlayRules, StartSourceExactness) {
    const QList<PlaySource> sources{src(u"a"_s, {ep(1, 1)}), src(u"b"_s, {ep(1, 5)})};
    // The number comes before the season, so this asks for 2:5. Source b has 1:5, which is good
    // enough to choose b but not exact.
    EXPECT_EQ(PlayRules::startSource(sources, 5, 2, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt),
              (PlayRules::Start{sources[1], false}));
    EXPECT_EQ(PlayRules::startSource(sources, 5, 1, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt),
              (PlayRules::Start{sources[1], true}));
    // No source has episode 99. The source named in the fifth argument is still returned, marked
    // as not exact.
    EXPECT_EQ(PlayRules::startSource(sources, 99, std::nullopt, std::nullopt, u"b"_s, std::nullopt,
                                     std::nullopt),
              (PlayRules::Start{sources[1], false}));
    // With nothing wanted the first source counts as an exact answer.
    EXPECT_EQ(PlayRules::startSource(sources, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, std::nullopt),
              (PlayRules::Start{sources[0], true}));
    // An empty list gives a default-built source; the false flag comes with it, so the result must
    // not be taken for a real source.
    EXPECT_EQ(PlayRules::startSource({}, 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt),
              (PlayRules::Start{PlaySource{}, false}));
}

TEST(PlayRules, StartSourceReadsTheWantedEpisodesVoices) {
    // Source a offers Studio only on another episode; its dubbed episode 2 speaks Кубик.
    const QList<PlaySource> sources{
        src(u"a"_s, {ep(1, 1, {u"Studio"_s}), ep(1, 2, {u"Studio"_s}, {0})}, {u"Studio"_s},
            {{u"Кубик"_s, u"b"_s}}),
        src(u"b"_s, {ep(1, 2)}, {u"Studio"_s})};
    // Dubs replace the voices listed on an episode, so episode 2 of source a does not count as
    // Studio. In b the episode lists nothing itself and the voice of the source applies.
    EXPECT_EQ(
        PlayRules::startSource(sources, 2, 1, std::nullopt, std::nullopt, std::nullopt, u"Studio"_s)
            .source.id,
        u"b"_s);
    // Episode 1 has no dubs and lists Studio itself, so the first source is right.
    EXPECT_EQ(
        PlayRules::startSource(sources, 1, 1, std::nullopt, std::nullopt, std::nullopt, u"Studio"_s)
            .source.id,
        u"a"_s);
}

TEST(PlayRules, MatchVoice) {
    struct Case {
        QStringList voices;
        std::optional<QString> wanted;
        // Index into voices, or -1 when nothing matches.
        qsizetype position;
    };
    // An equal name beats one that merely contains the text, which is why "abc" gives 1 and not 0.
    // Containing works both ways, but "TV" is not found in "tv3". Case, outer spaces and the way
    // an accent is composed make no difference: "Café" matches "CAFE" followed by a combining
    // accent. Among equals the first wins, and a blank wish matches nothing.
    const Case cases[] = {
        {{u"Studio One"_s, u"Студия Север"_s}, u" студия север "_s, 1},
        {{u"Студия Север"_s}, u"север"_s, 0},
        {{u"Север"_s}, u"Студия Север"_s, 0},
        {{u"TV"_s}, u"tv3"_s, -1},
        {{u"Studio"_s}, std::nullopt, -1},
        {{u"Studio"_s}, u" \t"_s, -1},
        {{u"Caf\u00e9"_s}, u"CAFE\u0301"_s, 0},
        {{u"\u00a0Studio\t"_s}, u"studio"_s, 0},
        {{u"abc"_s, u"Abc"_s}, u"ABC"_s, 0},
        {{u"xabcx"_s, u"abc"_s}, u"abc"_s, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayRules::matchVoice(c.voices, c.wanted), c.position)
            << c.wanted.value_or(u"-"_s).toStdString();
}

TEST(PlayRules, VoiceRank) {
    struct Case {
        const char* lang;
        const char* name;
        int rank;
    };
    // Words in the name outweigh the language code: "Русский дубляж" marked "en" is 0, "Original"
    // marked "ru" is 3. They don't count in the middle of a longer word, so "Prusso" and "abkz"
    // fall back to "en" and give 3, and "нерусский" falls back to "uk" and gives 1. Case is
    // ignored, a region as in "uk-UA" does no harm, and an unlisted or empty language gives 0.
    const Case cases[] = {
        {"en", "Русский дубляж", 0},
        {"en", "Rus Sub", 0},
        {"en", "Prusso", 3},
        {"ru", "Original", 3},
        {"uk-UA", "Studio X", 1},
        {"ja", "Studio X", 3},
        {"fr", "Studio X", 0},
        {"", "Studio X", 0},
        {"ru", "AniDub (укр)", 1},
        {"ru", "UKR", 1},
        {"ru", "Багатоголосий", 1},
        {"en", "KZ", 2},
        {"en", "Қазақша", 2},
        {"ru", "Uzbek", 2},
        {"ru", "english", 3},
        {"ru", "Субтитры", 3},
        {"ru", "JPN", 3},
        {"uk", "нерусский", 1},
        {"kk", "Studio", 2},
        {"UZ", "Studio", 2},
        {"ru", "Прусский", 0},
        {"en", "abkz", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayRules::voiceRank(QString::fromUtf8(c.lang), QString::fromUtf8(c.name)),
                  c.rank)
            << c.name;
}

TEST(PlayRules, EpisodeNavigation) {
    const PlaySource one = src(u"a"_s, {ep(1, 1)});
    const PlaySource many = src(u"a"_s, {ep(1, 1), ep(1, 2), ep(1, 2.5)});
    // The last episode of a source has no next one, and neither has an episode the source doesn't
    // contain, such as 2:1 below.
    EXPECT_EQ(PlayRules::nextEpisode(one, ep(1, 1)), std::nullopt);
    EXPECT_EQ(PlayRules::nextEpisode(many, ep(1, 2)), ep(1, 2.5));
    EXPECT_EQ(PlayRules::nextEpisode(many, ep(1, 2.5)), std::nullopt);
    EXPECT_EQ(PlayRules::nextEpisode(many, ep(2, 1)), std::nullopt);

    const QList<PlaySource> sources{many, src(u"b"_s, {ep(1, 12.5), ep(3, 1)})};
    // The highest number of season 1 over both sources is 12.5, rounded down to 12. The -0.5 below
    // gives -1, so this is a floor and not a cut towards zero. A season without episodes gives 0.
    EXPECT_EQ(PlayRules::lastOf(sources, 1), 12);
    EXPECT_EQ(PlayRules::lastOf(sources, 2), 0);
    EXPECT_EQ(PlayRules::lastOf({src(u"a"_s, {ep(1, -0.5)})}, 1), -1);
    // This is the highest season number, not a count: the sources have seasons 1 and 3 alone.
    EXPECT_EQ(PlayRules::seasonsOf(sources), 3);
    EXPECT_EQ(PlayRules::seasonsOf({src(u"a"_s, {})}), 0);

    // Number comes before season here as well, so this asks for 2:1. With true the season must
    // match; with false the same number in another season will do, which gives 3:1.
    EXPECT_EQ(PlayRules::episodeIn(sources[1], 1, 2, true), std::nullopt);
    EXPECT_EQ(PlayRules::episodeIn(sources[1], 1, 2, false), ep(3, 1));
}

TEST(PlayRules, DubsVoicesAndStreams) {
    // Dub entries of an episode are indexes into this list. Entry 1 has no voice name, to show
    // that blank names are left out.
    const PlaySource source = src(u"a"_s, {}, {u"Src"_s}, {{u"Кубик"_s, u"b"_s}, {u""_s, u"c"_s}});
    // The indexes 5 and -1 lie outside the two dubs and are dropped.
    EXPECT_EQ(PlayRules::epDubs(source, ep(1, 1, {}, {0, 5, -1})), (QList<qint64>{0}));
    EXPECT_EQ(PlayRules::epVoices(source, ep(1, 1, {u"Own"_s}, {0, 5, -1})),
              (QStringList{u"Кубик"_s}));
    // An episode with dub indexes does not fall back to its own voices, even when none of the
    // indexes is valid. Just an empty dub list, as in the next check, lets its own voices through.
    EXPECT_EQ(PlayRules::epVoices(source, ep(1, 1, {u"Own"_s}, {5})), QStringList{});
    EXPECT_EQ(PlayRules::epVoices(source, ep(1, 1, {u"Own"_s, u""_s}, {})),
              (QStringList{u"Own"_s}));
    EXPECT_EQ(PlayRules::epVoices(source, ep(1, 1, {}, {1, 0})), (QStringList{u"Кубик"_s}));
    // A source without dubs gives no value at all, which differs from an empty list.
    EXPECT_EQ(PlayRules::epDubs(src(u"a"_s, {}), ep(1, 1, {}, {0})), std::nullopt);

    PlayEpisode seven = ep(2, 7);
    // The address is the base of the dub, then season and number; a whole number is written
    // without a decimal point.
    EXPECT_EQ(PlayRules::dubURL(source, 0, seven), u"b/2/7.m3u8"_s);
    // Once srcSeason is set it replaces the season of the episode in the address, so 2 becomes 1.
    seven.srcSeason = 1;
    seven.num = 7.5;
    EXPECT_EQ(PlayRules::dubURL(source, 0, seven), u"b/1/7.5.m3u8"_s);
    // The two dubs have indexes 0 and 1; an index outside them gives an empty address instead of
    // reading past the list.
    EXPECT_EQ(PlayRules::dubURL(source, 2, seven), u""_s);
    EXPECT_EQ(PlayRules::dubURL(source, -1, seven), u""_s);
}
