/*
 * Turns the service's JSON answers into plain structs, and filters, reorders or counts what they
 * hold. The readers look members up by name, give up or skip the element when a required value is
 * unreadable, and fill the other fields with defaults. brief reads a single card, rows collects
 * the cards of a "rows" member, and page and because build on rows. No state is kept between
 * calls, so the functions need no order among themselves.
 */
#include "vesk/VeskTitleParse.h"

#include "base/Numbers.h"
#include "base/TextKit.h"
#include "vesk/VeskNumText.h"
#include "vesk/VeskPictures.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace quelt::VeskTitleParse {

namespace {

bool isObject(const VeskJSON::Optional& value) {
    return value && value->kind() == VeskJSON::Kind::object;
}

// Zero and negative numbers count as not given, so a year of 0 reads as no year.
std::optional<qint64> positive(std::optional<qint64> value) {
    if (value && *value <= 0) return std::nullopt;
    return value;
}

// Text of blanks alone becomes nothing, so a caller can take a present value as having something
// to show.
std::optional<QString> trimmedText(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString trimmed = TextKit::trimBlanks(*text);
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

}  // namespace

std::optional<VeskTitleDetail> detail(const VeskJSON& answer) {
    if (!isObject(answer)) return std::nullopt;
    const auto id = answer["id"].int_();
    auto name = answer["name"].str();
    // The test is for presence and not for a sensible value; the range of the id is not checked.
    if (!id || !name) return std::nullopt;

    VeskTitleDetail page;
    page.id = *id;
    page.name = std::move(*name);
    page.nameOrig = answer["name_orig"].str().value_or(QString());
    page.kind = answer["kind"].str().value_or(QString());
    page.status = answer["status"].str().value_or(QString());
    page.total = answer["total"].int_().value_or(0);
    page.rating = answer["rating"].num().value_or(0);
    page.year = positive(answer["year"].int_());
    page.posterV = answer["poster_v"].int_().value_or(0);
    page.descr = answer["descr"].str().value_or(QString());
    // An element that is not text is passed over without losing the rest.
    for (const VeskJSON& genre : answer["genres"].arr())
        if (auto text = genre.str()) page.genres.append(std::move(*text));
    page.meta = answer["meta"].str().value_or(QString());
    for (const VeskJSON& shot : answer["shots"].arr())
        if (const auto number = shot.int_()) page.shots.append(*number);
    page.nextAt = answer["next_at"].long_().value_or(0);
    const VeskJSON::Optional ratings =
        answer["ratings"];  // anything but an object reads as no member
    page.kp = ratings["kp"].num().value_or(0);
    page.kpVotes = ratings["kpVotes"].int_().value_or(0);
    page.imdb = ratings["imdb"].num().value_or(0);
    page.imdbVotes = ratings["imdbVotes"].int_().value_or(0);
    page.age = trimmedText(answer["age"].str());
    page.runtime = positive(answer["runtime"].int_());
    page.country = trimmedText(answer["country"].str());
    page.url = answer["url"].str().value_or(QString());
    return page;
}

std::optional<VeskTitleBrief> brief(const VeskJSON& card) {
    if (!isObject(card)) return std::nullopt;
    // "title_id" goes first: where a card carries both, "id" is not looked at.
    std::optional<qint64> id = card["title_id"].int_();
    if (!id) id = card["id"].int_();
    auto name = card["name"].str();
    if (!id || !name) return std::nullopt;
    return VeskTitleBrief{
        .id = *id,
        .name = std::move(*name),
        .kind = card["kind"].str().value_or(QString()),
        .rating = card["rating"].num().value_or(0),
        .posterV = card["poster_v"].int_().value_or(0),
        .year = positive(card["year"].int_()),
        .at = card["at"].long_().value_or(0),
    };
}

QList<VeskTitleBrief> rows(const VeskJSON& answer) {
    QList<VeskTitleBrief> cards;
    for (const VeskJSON& element : answer["rows"].arr())
        if (auto card = brief(element)) cards.append(std::move(*card));
    return cards;
}

Page page(const VeskJSON& answer) {
    // The cards and the next page's number are read independently, so a page whose cards were all
    // skipped can still lead on to the next.
    return Page{rows(answer), answer["next"].int_()};
}

QList<VeskBecause> because(const VeskJSON& answer) {
    QList<VeskBecause> result;
    for (const VeskJSON& element : answer["because"].arr()) {
        if (!isObject(element)) continue;
        const auto id = element["id"].int_();
        if (!id) continue;
        // An unreadable name leaves the row in place with an empty name, whereas a card without
        // one is dropped. The element has a "rows" list of its own, in the shape that rows reads
        // from a whole answer.
        result.append(VeskBecause{*id, element["name"].str().value_or(QString()), rows(element)});
    }
    return result;
}

QList<VeskContinueItem> continueItems(const VeskJSON& answer) {
    QList<VeskContinueItem> result;
    for (const VeskJSON& element : answer["items"].arr()) {
        if (!isObject(element)) continue;
        // This answer spells its members "titleId" and "posterV", unlike the cards' "title_id" and
        // "poster_v".
        const auto titleID = element["titleId"].int_();
        auto name = element["name"].str();
        if (!titleID || !name) continue;
        result.append(VeskContinueItem{
            .titleID = *titleID,
            .season = element["season"].int_().value_or(0),
            .num = element["num"].num().value_or(0),
            .position = element["position"].num().value_or(0),
            .duration = element["duration"].num().value_or(0),
            .name = std::move(*name),
            .kind = element["kind"].str().value_or(QString()),
            .posterV = element["posterV"].int_().value_or(0),
            .updatedAt = element["updatedAt"].long_().value_or(0),
        });
    }
    return result;
}

QMap<QString, VeskEpisodeInfo> episodeInfo(const VeskJSON& answer) {
    QMap<QString, VeskEpisodeInfo> result;
    for (const VeskJSON& element : answer["episodes"].arr()) {
        if (!isObject(element)) continue;
        // The number is read as a double, so an episode 7.5 keeps its fraction. Without a number
        // there is no key to file the episode under.
        const auto num = element["num"].num();
        if (!num) continue;
        VeskEpisodeInfo info{
            .season = element["season"].int_().value_or(0),
            .num = *num,
            .name = trimmedText(element["name"].str()),
            .still = std::nullopt,
            .at = element["at"].long_().value_or(0),
        };
        // A still is kept only when VeskPictures::isOurs accepts it; otherwise the episode stays,
        // without a picture.
        if (auto still = element["still"].str(); still && VeskPictures::isOurs(*still))
            info.still = std::move(*still);
        result.insert(Numbers::integer(info.season) + u':' + veskNumText(info.num),
                      std::move(info));
    }
    return result;
}

QList<VeskTitleBrief> video(const QList<VeskTitleBrief>& items) {
    QList<VeskTitleBrief> result;
    for (const VeskTitleBrief& card : items)
        if (card.kind == u"movie"_s || card.kind == u"show"_s || card.kind == u"anime"_s)
            result.append(card);
    return result;
}

// Deals the cards out in rounds, one of each kind per round. With movies A and B, a show C, an
// `order` of just "show" and a limit of 3, the kinds run show, movie: the first round gives C and
// A, the second B.
QList<VeskTitleBrief> mixKinds(const QList<VeskTitleBrief>& items, const QStringList& order,
                               qint64 limit) {
    QList<VeskTitleBrief> result;
    if (limit <= 0) return result;

    QHash<QString, QList<qsizetype>> groups;  // card positions by kind
    QStringList firstSeen;
    for (qsizetype i = 0; i < items.size(); ++i) {
        auto& group = groups[items[i].kind];
        // A group is empty only when its kind is first met, so a kind enters `firstSeen` once.
        if (group.isEmpty()) firstSeen.append(items[i].kind);
        group.append(i);
    }
    QStringList sequence;
    // Kinds without cards are left out here; below, the kinds that `order` does not name follow as
    // they first appeared.
    for (const QString& kind : order)
        if (groups.contains(kind)) sequence.append(kind);
    for (const QString& kind : firstSeen)
        if (!order.contains(kind)) sequence.append(kind);

    for (qsizetype pass = 0;; ++pass) {
        bool added = false;
        for (const QString& kind : sequence) {
            const QList<qsizetype>& group = groups[kind];
            // A kind that has run out is passed over while the longer ones go on.
            if (group.size() <= pass) continue;
            result.append(items[group[pass]]);
            added = true;
            // Testing after the append is enough, because a limit below 1 has already returned.
            if (result.size() >= limit) return result;
        }
        // A round that adds nothing means the groups are used up; this also ends the loop for an
        // empty list.
        if (!added) return result;
    }
}

// Gathers lower-cased voice names in a set, so "Alpha" in one source and "ALPHA" in another count
// once. In each source the episode is found by its key, and the names come from the most exact
// place that has them: the episode's dubs, then its own voices, then the source's voices.
qint64 voiceCount(const PlayEpisode& episode, const QList<PlaySource>& sources) {
    QSet<QString> voices;
    const QString key = episode.key();
    for (const PlaySource& source : sources) {
        const PlayEpisode* found = nullptr;
        for (const PlayEpisode& candidate : source.episodes)
            if (candidate.key() == key) {
                found = &candidate;
                break;
            }
        if (!found) continue;

        // Dubs are positions in the source's own list, and positions outside it are ignored. An
        // episode that lists dubs does not fall back to the names below, even if no position was
        // usable.
        if (!found->dubs.isEmpty()) {
            for (const qint64 position : found->dubs)
                if (position >= 0 && position < source.dubs.size())
                    voices.insert(source.dubs[position].voice.toLower());
            continue;
        }
        bool own = false;
        for (const QString& voice : found->voices)
            if (!voice.isEmpty()) {
                voices.insert(voice.toLower());
                own = true;
            }
        if (own) continue;
        // Only the first non-empty name counts here: the list belongs to the whole source and does
        // not say which voices have this episode.
        for (const QString& voice : source.voices)
            if (!voice.isEmpty()) {
                voices.insert(voice.toLower());
                break;
            }
    }
    return voices.size();
}

}  // namespace quelt::VeskTitleParse
