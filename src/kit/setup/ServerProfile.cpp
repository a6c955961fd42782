/*
 * Turns the service's JSON answer into a ServerProfile and moves profiles to and from their stored
 * JSON form. The answer's envelope is checked first; after that each member goes through a small
 * reader that yields a default or nothing for bad input, so no later member can fail the document.
 * The stored form is written and read record by record, and each decode pulls its fields through a
 * StoredForm::Reader and looks at ok() before handing out a result. The two paths meet in the game
 * records, where both apply the same rules to the app path, the art paths and the region. No state
 * outlives a call.
 */
#include "setup/ServerProfile.h"

#include "base/JsonRead.h"
#include "base/Localized.h"
#include "base/Numbers.h"
#include "base/RefDate.h"
#include "base/StoredForm.h"
#include "base/TextKit.h"
#include "base/Utf8.h"
#include "core/CoreVocabulary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelt {

namespace {

// A whole number in the profile document, saturated at int's bounds ("as an
// integer" everywhere in the kit); true and false count as 1 and 0.
std::optional<int> saturatedInt(const QJsonValue& v) {
    const auto d = JsonRead::number(v);
    return d ? Numbers::truncSaturating<int>(*d) : std::nullopt;
}

// A JSON number (or boolean) that is a whole value; fractions and values
// outside qint64 give nothing.
std::optional<qint64> wholeDocumentNumber(const QJsonValue& v) {
    const auto d = JsonRead::number(v);
    return d ? Numbers::exactly<qint64>(*d) : std::nullopt;
}

using StoredForm::put;

// Node keys of a region's round-trip times: a lower-case Latin letter and up
// to seven lower-case Latin letters or digits.
bool isNodeKey(QStringView key) {
    // The empty check guards key[0] below. The first character is then tested apart from the rest
    // because digits are allowed only after it: "de1" passes, "1de" and "De1" do not.
    if (key.isEmpty() || key.size() > 8) return false;
    if (key[0] < u'a' || key[0] > u'z') return false;
    for (QChar c : key.mid(1))
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

// Takes both numbers or neither: a missing limit drops the whole record, so no count is ever shown
// against a made-up 0.
std::optional<ServerProfile::Device> readDevice(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    const auto used = saturatedInt(o.value(u"used"));
    const auto limit = saturatedInt(o.value(u"limit"));
    if (!used || !limit) return std::nullopt;
    return ServerProfile::Device{*used, *limit};
}

std::optional<ServerProfile::Notice> readNotice(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QJsonObject o = v.toObject();
    auto text = JsonRead::nonEmptyText(o, u"text");
    if (!text) return std::nullopt;
    using Level = ServerProfile::Notice::Level;
    // An absent level compares unequal to "warn", so a missing or unfamiliar level ends up as info
    // and the notice is kept.
    const bool warn = JsonRead::text(o, u"level") == u"warn";
    return ServerProfile::Notice{JsonRead::text(o, u"id").value_or(QString{}), std::move(*text),
                                 warn ? Level::warn : Level::info};
}

// Works in two passes with different strictness. For [{"id":"a"}, 5] the first pass rejects
// everything because of the 5; for [{"id":"a"}, {}] the second pass skips only the object without
// an id and returns one entrance. The order of the document is kept, and ServerNodeName::of relies
// on it when it picks the first suitable entrance.
QList<ServerProfile::Entrance> readEntrances(const QJsonValue& v) {
    if (!v.isArray()) return {};
    const QJsonArray items = v.toArray();
    // One element that is not an object makes the whole list untrustworthy.
    for (const QJsonValue& item : items)
        if (!item.isObject()) return {};
    QList<ServerProfile::Entrance> out;
    out.reserve(items.size());
    for (const QJsonValue& item : items) {
        const QJsonObject o = item.toObject();
        auto id = JsonRead::nonEmptyText(o, u"id");
        if (!id) continue;
        using Path = ServerProfile::Entrance::Path;
        const auto pathText = JsonRead::text(o, u"path");
        // Everything but the id has a fallback: the tag falls back to the id, a path word outside
        // the table becomes unknown instead of costing the entrance, and a missing "up" counts as
        // up. The document never fills detail.
        ServerProfile::Entrance e{
            .id = *id,
            .tag = JsonRead::text(o, u"tag").value_or(*id),
            .node = JsonRead::text(o, u"node").value_or(QString{}),
            .path =
                pathText ? fromRawValue<Path>(*pathText).value_or(Path::unknown) : Path::unknown,
            .up = JsonRead::flag(o, u"up").value_or(true),
            .detail = std::nullopt,
        };
        out.append(std::move(e));
    }
    return out;
}

// Writes the object out again instead of keeping the received text, so spacing and member order
// may differ from what the service sent. An empty object still gives "{}" and counts as a
// configuration; anything that is not an object leaves xrayConfig absent, and canConnect() then
// answers false.
std::optional<QString> compactConfig(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    const QByteArray text = QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (text.isEmpty()) return std::nullopt;
    return QString::fromUtf8(text);
}

// Skips unusable elements one at a time, unlike readEntrances, where one element that is not an
// object discards the list.
std::optional<QList<ServerProfile::Game>> readGames(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    QList<ServerProfile::Game> out;
    for (const QJsonValue& item : v.toArray()) {
        if (!item.isObject()) continue;
        if (auto game = ServerProfile::Game::fromJson(item.toObject()))
            out.append(std::move(*game));
    }
    // A list with no usable game becomes absent, which keeps the rule that games is never empty
    // when present.
    if (out.isEmpty()) return std::nullopt;
    return out;
}

// The member's key travels with its value because fromKey checks the two against each other. Since
// fromKey accepts only "eu" and "asia", the map holds at most two regions.
std::optional<QMap<QString, ServerProfile::GameRegion>> readGameRegions(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    QMap<QString, ServerProfile::GameRegion> out;
    const QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!it.value().isObject()) continue;
        if (auto region = ServerProfile::GameRegion::fromKey(it.key(), it.value().toObject()))
            out.insert(it.key(), std::move(*region));
    }
    if (out.isEmpty()) return std::nullopt;
    return out;
}

}  // namespace

// ---- the profile document ------------------------------------------------

std::expected<ServerProfile, ServerProfile::Failure> ServerProfile::fromServerJSON(
    const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    // A top-level array parses without an error, so being an object is a test of its own.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::unexpected(Failure::notOurs());
    const QJsonObject o = doc.object();

    // "ok" is read like every boolean of the document: true or the number 1.
    if (JsonRead::flag(o, u"ok") != true) {
        // Whatever else the object holds, a message without a true "ok" is
        // the service saying no.
        if (auto msg = JsonRead::nonEmptyText(o, u"msg"))
            return std::unexpected(Failure::refused(*msg));
        // With neither a true "ok" nor a message, as in {}, there is nothing to show as a refusal.
        return std::unexpected(Failure::notOurs());
    }
    // The state must be present as text, but its word may be new: without "state" the document is
    // not ours, while a word outside the table is accepted as State::unknown.
    const auto stateText = JsonRead::text(o, u"state");
    if (!stateText) return std::unexpected(Failure::notOurs());

    ServerProfile p;
    p.state = fromRawValue<State>(*stateText).value_or(State::unknown);
    p.title = JsonRead::nonEmptyText(o, u"title").value_or(QStringLiteral("Моя настройка"));
    // Zero and negative values leave until absent, so a 0 does not turn into a date in 1970.
    if (const auto until = JsonRead::number(o, u"until"); until && *until > 0)
        p.until = RefDate::from1970(*until);
    p.message = JsonRead::text(o, u"msg").value_or(QString{});
    p.device = readDevice(o.value(u"device"));
    p.notice = readNotice(o.value(u"notice"));
    // The floor of 1 covers both gaps and bad values: a missing number, 0 and -5 all give 1, while
    // 6 stays 6.
    p.refreshHours = std::max(1, saturatedInt(o.value(u"refresh_h")).value_or(1));
    p.entrances = readEntrances(o.value(u"entrances"));
    p.xrayConfig = compactConfig(o.value(u"xray"));
    p.foreign = std::nullopt;
    // Stays optional, so a service that says nothing about the cabinet can be told from one that
    // says false.
    p.cabinet = JsonRead::flag(o, u"cabinet");
    p.games = readGames(o.value(u"games"));
    p.gameRegions = readGameRegions(o.value(u"game_regions"));
    return p;
}

// A refusal is passed on in the service's own words, without translation; only the fixed text for
// notOurs goes through tr. The switch has no default, so a compiler that warns about unhandled
// enumerators points here when a Kind is added.
QString ServerProfile::Failure::errorDescription() const {
    switch (kind_) {
        case Kind::refused:
            return text_;
        case Kind::notOurs:
            return quelt::tr("По этой ссылке нет настройки для приложения.");
    }
    return {};
}

// The copy answers false from canConnect() until the text is put back. The original is left as it
// was.
ServerProfile ServerProfile::withoutConfig() const {
    ServerProfile copy = *this;
    copy.xrayConfig.reset();
    return copy;
}

// ---- game records ----------------------------------------------------------

std::optional<ServerProfile::Game> ServerProfile::Game::fromJson(const QJsonObject& json) {
    if (json.isEmpty()) return std::nullopt;
    auto id = JsonRead::nonEmptyText(json, u"id");
    auto name = JsonRead::nonEmptyText(json, u"name");
    // A game needs both texts; from here on a bad field costs only itself, never the game.
    if (!id || !name) return std::nullopt;

    Game g;
    g.id = std::move(*id);
    g.name = std::move(*name);
    if (const QJsonValue process = json.value(u"process"); process.isArray())
        for (const QJsonValue& item : process.toArray())
            if (item.isString() && !item.toString().isEmpty()) g.process.append(item.toString());
    // Only positive whole numbers are kept: 0, -1 and 10.5 all leave steam absent.
    if (const auto steam = wholeDocumentNumber(json.value(u"steam")); steam && *steam > 0)
        g.steam = steam;
    g.riot = JsonRead::nonEmptyText(json, u"riot");
    g.roblox = JsonRead::flag(json, u"roblox");
    g.bnet = JsonRead::nonEmptyText(json, u"bnet");
    // The app path has to be relative and free of ".." anywhere in its text, so "Games/Foo" is
    // kept while "/Games/Foo" and "Games/../Foo" are dropped. The search is plain, so a name such
    // as "a..b" is dropped too. The same test is repeated in decode; change both together.
    if (auto app = JsonRead::nonEmptyText(json, u"app");
        app && !app->startsWith(u'/') && !app->contains(u".."))
        g.app = std::move(app);
    g.cover = artPath(json.value(u"cover"));
    g.hero = artPath(json.value(u"hero"));
    g.logo = artPath(json.value(u"logo"));
    if (auto region = JsonRead::text(json, u"region"); region == u"eu" || region == u"asia")
        g.region = region;
    // Unlike roblox, which keeps an explicit false, ru is set here only for true: false and a
    // missing member both read as absent.
    if (JsonRead::flag(json, u"ru") == true) g.ru = true;
    return g;
}

// Shared by fromJson and decode, so a change here also affects games that are already stored.
// "/s/games/x/cover.png" comes back unchanged, while "/s/games/../x" and "/s/games/a%2Fb" give
// nothing.
std::optional<QString> ServerProfile::Game::artPath(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    QString path = value.toString();
    if (!path.startsWith(u"/s/games/")) return std::nullopt;
    // Each of these pieces could make the path mean something other than its plain text: "?" and
    // "#" end the path part of a URL, and "%" could hide an encoded character from the other
    // tests.
    for (QStringView bad : {u"..", u"//", u"?", u"#", u"\\", u"%"})
        if (path.contains(bad)) return std::nullopt;
    // The limit counts graphemes, not bytes or UTF-16 units: 199 pass, 200 do not.
    if (TextKit::graphemeCount(path) > 199) return std::nullopt;
    return path;
}

std::optional<ServerProfile::GameRegion> ServerProfile::GameRegion::fromKey(
    const QString& key, const QJsonObject& json) {
    if (key != u"eu" && key != u"asia") return std::nullopt;
    auto name = JsonRead::nonEmptyText(json, u"name");
    if (!name || TextKit::graphemeCount(*name) > 20) return std::nullopt;
    // The balancer must be the games prefix followed by this very key, so the "eu" region cannot
    // name the balancer of "asia".
    auto balancer = JsonRead::text(json, u"balancer");
    if (!balancer || *balancer != CoreVocabulary::gamesBalancerPrefix.toString() + key)
        return std::nullopt;

    GameRegion r{std::move(*name), std::move(*balancer), {}};
    // Without a usable "rtt" object the region is still returned, with an empty map.
    if (const QJsonValue rtt = json.value(u"rtt"); rtt.isObject()) {
        const QJsonObject members = rtt.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            if (!isNodeKey(it.key())) continue;
            const auto ms = JsonRead::number(it.value());
            // Keeps whole numbers from 0 to 999, so the conversion to int below loses nothing: 45
            // is kept, 45.5, -1 and 1000 are skipped.
            if (!ms || *ms < 0 || *ms > 999 || std::trunc(*ms) != *ms) continue;
            r.rtt.insert(it.key(), int(*ms));
        }
    }
    return r;
}

// ---- stored forms ----------------------------------------------------------

QJsonObject ServerProfile::Device::encode() const {
    return {{"used", used}, {"limit", limit}};
}

std::expected<ServerProfile::Device, QString> ServerProfile::Device::decode(
    const QJsonValue& value) {
    StoredForm::Reader r(value, u"device");
    // The values fill Device by position, in the order its fields are declared. Both are int, so
    // reordering the fields in the struct would swap them without a compile error. The records
    // below that are built in braces depend on field order in the same way.
    Device d{r.integer<int>(u"used"), r.integer<int>(u"limit")};
    if (!r.ok()) return std::unexpected(r.error());
    return d;
}

QJsonObject ServerProfile::Notice::encode() const {
    return {{"id", id}, {"text", text}, {"level", rawValue(level)}};
}

std::expected<ServerProfile::Notice, QString> ServerProfile::Notice::decode(
    const QJsonValue& value) {
    StoredForm::Reader r(value, u"notice");
    Notice n{r.text(u"id"), r.text(u"text"), r.raw<Level>(u"level")};
    if (!r.ok()) return std::unexpected(r.error());
    return n;
}

QJsonObject ServerProfile::Entrance::encode() const {
    // Enums are stored as their words, not their numbers. Reordering the enumerators therefore
    // leaves stored data readable, while changing a word in a RawTexts table does not, and it also
    // changes what the service's document may say.
    QJsonObject o{{"id", id}, {"tag", tag}, {"node", node}, {"path", rawValue(path)}, {"up", up}};
    put(o, QLatin1StringView("detail"), detail);
    return o;
}

std::expected<ServerProfile::Entrance, QString> ServerProfile::Entrance::decode(
    const QJsonValue& value) {
    StoredForm::Reader r(value, u"entrance");
    Entrance e{r.text(u"id"),        r.text(u"tag"), r.text(u"node"),
               r.raw<Path>(u"path"), r.flag(u"up"),  r.optText(u"detail")};
    if (!r.ok()) return std::unexpected(r.error());
    return e;
}

QJsonObject ServerProfile::Foreign::encode() const {
    QJsonObject o{{"kind", rawValue(kind)}};
    if (usedBytes) o.insert("usedBytes", *usedBytes);
    if (totalBytes) o.insert("totalBytes", *totalBytes);
    // The encoded form is what the strict parse in decode can read back; the default display form
    // may hold characters, such as spaces, that strict mode refuses.
    if (webPage) o.insert("webPage", webPage->toString(QUrl::FullyEncoded));
    if (support) o.insert("support", support->toString(QUrl::FullyEncoded));
    return o;
}

std::expected<ServerProfile::Foreign, QString> ServerProfile::Foreign::decode(
    const QJsonValue& value) {
    StoredForm::Reader r(value, u"foreign");
    // Tells an absent address from a bad one. A missing key gives nothing and no error, but a text
    // that is not a valid URL marks the reader as failed, so the ok() check at the end rejects the
    // whole record.
    const auto url = [&r](QStringView key) -> std::optional<QUrl> {
        const auto text = r.optText(key);
        if (!text) return std::nullopt;
        QUrl u(*text, QUrl::StrictMode);
        if (!u.isValid()) {
            r.fail(key, u"not a URL");
            return std::nullopt;
        }
        return u;
    };
    Foreign f;
    f.kind = r.raw<Kind>(u"kind");
    f.usedBytes = r.optInteger<qint64>(u"usedBytes");
    f.totalBytes = r.optInteger<qint64>(u"totalBytes");
    f.webPage = url(u"webPage");
    f.support = url(u"support");
    if (!r.ok()) return std::unexpected(r.error());
    return f;
}

QJsonObject ServerProfile::Game::encode() const {
    // The process list is written even when empty, because decode reads it as a required field.
    QJsonObject o{{"id", id}, {"name", name}, {"process", QJsonArray::fromStringList(process)}};
    if (steam) o.insert("steam", *steam);
    put(o, QLatin1StringView("riot"), riot);
    put(o, QLatin1StringView("roblox"), roblox);
    put(o, QLatin1StringView("bnet"), bnet);
    put(o, QLatin1StringView("app"), app);
    put(o, QLatin1StringView("cover"), cover);
    put(o, QLatin1StringView("hero"), hero);
    put(o, QLatin1StringView("logo"), logo);
    put(o, QLatin1StringView("region"), region);
    put(o, QLatin1StringView("ru"), ru);
    return o;
}

std::expected<ServerProfile::Game, QString> ServerProfile::Game::decode(const QJsonValue& value) {
    StoredForm::Reader r(value, u"game");
    Game g;
    g.id = r.text(u"id");
    g.name = r.text(u"name");
    g.process = r.texts(u"process");
    g.steam = r.optInteger<qint64>(u"steam");
    g.riot = r.optText(u"riot");
    g.roblox = r.optFlag(u"roblox");
    g.bnet = r.optText(u"bnet");
    g.app = r.optText(u"app");
    g.cover = r.optText(u"cover");
    g.hero = r.optText(u"hero");
    g.logo = r.optText(u"logo");
    g.region = r.optText(u"region");
    g.ru = r.optFlag(u"ru");
    // Errors in the stored shape reject the game here, before the rule checks below, which drop
    // only single fields.
    if (!r.ok()) return std::unexpected(r.error());
    // A stored game passes the checks of the service's document again: the
    // settings file may have been edited, and detection joins these texts
    // into paths. A field that fails is dropped, as the document's reader
    // drops it, so one bad field does not cost the stored setup.
    if (g.app && (g.app->isEmpty() || g.app->startsWith(u'/') || g.app->contains(u"..")))
        g.app.reset();
    // artPath takes a JSON value, so each text is wrapped for the call. Its answer replaces the
    // field, and a failed check thereby clears it.
    for (std::optional<QString>* art : {&g.cover, &g.hero, &g.logo})
        if (*art) *art = artPath(QJsonValue(**art));
    if (g.region && *g.region != u"eu" && *g.region != u"asia") g.region.reset();
    return g;
}

QJsonObject ServerProfile::GameRegion::encode() const {
    QJsonObject times;
    // The times go out as an object even when there are none, since decode treats a missing "rtt"
    // as an error.
    for (auto it = rtt.begin(); it != rtt.end(); ++it) times.insert(it.key(), it.value());
    return {{"name", name}, {"balancer", balancer}, {"rtt", times}};
}

std::expected<ServerProfile::GameRegion, QString> ServerProfile::GameRegion::decode(
    const QJsonValue& value) {
    StoredForm::Reader r(value, u"gameRegion");
    GameRegion g{r.text(u"name"), r.text(u"balancer"), {}};
    // The times are read only once name and balancer have been read without an error. Unlike
    // fromKey, which skips bad members singly, one time that is not an integer fails the region.
    if (r.ok()) {
        const QJsonValue times = r.object().value(u"rtt");
        if (!times.isObject()) {
            r.fail(u"rtt", u"not an object");
        } else {
            const QJsonObject members = times.toObject();
            for (auto it = members.begin(); it != members.end(); ++it) {
                const auto ms = StoredForm::integer<int>(it.value());
                if (!ms) {
                    r.fail(u"rtt", QString(it.key() + QStringLiteral(" is not an integer")));
                    break;
                }
                g.rtt.insert(it.key(), *ms);
            }
        }
    }
    if (!r.ok()) return std::unexpected(r.error());
    return g;
}

QJsonObject ServerProfile::encode() const {
    // These members are written in every case, empty or not, because decode requires them. The
    // optional ones further down leave no key when absent.
    QJsonObject o{{"state", rawValue(state)},
                  {"title", title},
                  {"message", message},
                  {"refreshHours", refreshHours}};
    const QJsonArray list = StoredForm::encodeAll(entrances);
    o.insert("entrances", list);
    // The stored form counts from 2001, the service's document from 1970. The start of 2001 (UTC)
    // is 978307200 in the document and 0 here, so mixing up the two conversions would move a date
    // by 31 years.
    if (until) o.insert("until", RefDate::to2001(*until));
    if (device) o.insert("device", device->encode());
    if (notice) o.insert("notice", notice->encode());
    put(o, QLatin1StringView("xrayConfig"), xrayConfig);
    if (foreign) o.insert("foreign", foreign->encode());
    put(o, QLatin1StringView("cabinet"), cabinet);
    if (games) {
        const QJsonArray items = StoredForm::encodeAll(*games);
        o.insert("games", items);
    }
    if (gameRegions) {
        QJsonObject regions;
        // The map key is the only record of which region this is, as GameRegion::encode does not
        // write it.
        for (auto it = gameRegions->begin(); it != gameRegions->end(); ++it)
            regions.insert(it.key(), it.value().encode());
        o.insert("gameRegions", regions);
    }
    return o;
}

std::expected<ServerProfile, QString> ServerProfile::decode(const QJsonValue& value) {
    StoredForm::Reader r(value, u"profile");
    ServerProfile p;
    p.state = r.raw<State>(u"state");
    p.title = r.text(u"title");
    if (const auto seconds = r.optNumber(u"until")) {
        // A date beyond what QDateTime holds cannot have been written by
        // encode(); it reads as absent, like every out-of-range date.
        p.until = RefDate::from2001(*seconds);
    }
    p.message = r.text(u"message");
    p.device = r.optRecord<Device>(u"device");
    p.notice = r.optRecord<Notice>(u"notice");
    p.refreshHours = r.integer<int>(u"refreshHours");
    p.entrances = r.records<Entrance>(u"entrances");
    p.xrayConfig = r.optText(u"xrayConfig");
    p.foreign = r.optRecord<Foreign>(u"foreign");
    p.cabinet = r.optFlag(u"cabinet");
    p.games = r.optRecords<Game>(u"games");
    // Regions are unpacked by hand because they form a map and not a list. This happens only while
    // the fields above have read well, so an earlier error is the one reported.
    if (r.ok() && r.has(u"gameRegions")) {
        const QJsonValue regions = r.object().value(u"gameRegions");
        if (!regions.isObject()) {
            r.fail(u"gameRegions", u"not an object");
        } else {
            QMap<QString, GameRegion> map;
            const QJsonObject members = regions.toObject();
            for (auto it = members.begin(); it != members.end(); ++it) {
                auto region = GameRegion::decode(it.value());
                if (!region) {
                    // Putting the key in front, as in "eu: ...", shows which region was at fault.
                    r.fail(u"gameRegions",
                           QString(it.key() + QStringLiteral(": ") + region.error()));
                    break;
                }
                map.insert(it.key(), std::move(*region));
            }
            // After a failed region this assigns a partly filled map, but the ok() check below
            // then returns the error and the map never reaches the caller.
            p.gameRegions = std::move(map);
        }
    }
    if (!r.ok()) return std::unexpected(r.error());
    return p;
}

}  // namespace quelt
