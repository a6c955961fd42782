/*
 * Converts the booster page's records to JSON and back. Each record has an encode() and a decode()
 * that must agree on key names, so a key renamed in one has to be renamed in the other. encode()
 * sets required fields directly and passes optional plain ones to put(), while nested records are
 * encoded by their own encode(). decode() pulls the fields through a StoredForm::Reader and asks
 * it once, at the end, whether anything failed; if so the partly filled record is dropped and the
 * reader's error returned.
 */
#include "booster/BoosterView.h"

#include "base/StoredForm.h"

#include <QJsonArray>

namespace quelt {

namespace {

using StoredForm::put;

}  // namespace

QJsonObject BoosterView::Legs::encode() const {
    QJsonObject o;
    put(o, QLatin1StringView("node"), node);
    put(o, QLatin1StringView("nodeMs"), nodeMs);
    put(o, QLatin1StringView("region"), region);
    put(o, QLatin1StringView("regionMs"), regionMs);
    put(o, QLatin1StringView("direct"), direct);
    return o;
}

std::expected<BoosterView::Legs, QString> BoosterView::Legs::decode(const QJsonValue& value) {
    StoredForm::Reader r(value, u"legs");
    // The values are matched to the members by position, so they must stand in the order in which
    // Legs declares them. Two neighbours of the same type swapped there would still compile and be
    // read wrongly.
    Legs l{r.optText(u"node"), r.optInteger<int>(u"nodeMs"), r.optText(u"region"),
           r.optInteger<int>(u"regionMs"), r.optFlag(u"direct")};
    if (!r.ok()) return std::unexpected(r.error());
    return l;
}

QJsonObject BoosterView::RegionOption::encode() const {
    QJsonObject o{{"id", id}, {"name", name}};
    // An unset value leaves the key out altogether instead of writing an empty object.
    if (legs) o.insert("legs", legs->encode());
    return o;
}

std::expected<BoosterView::RegionOption, QString> BoosterView::RegionOption::decode(
    const QJsonValue& value) {
    StoredForm::Reader r(value, u"regionOption");
    // Positional as well: id, name, legs.
    RegionOption ro{r.text(u"id"), r.text(u"name"), r.optRecord<Legs>(u"legs")};
    if (!r.ok()) return std::unexpected(r.error());
    return ro;
}

QJsonObject BoosterView::Conn::encode() const {
    QJsonObject o{{"on", on}, {"word", word}};
    put(o, QLatin1StringView("server"), server);
    put(o, QLatin1StringView("ms"), ms);
    put(o, QLatin1StringView("busy"), busy);
    return o;
}

std::expected<BoosterView::Conn, QString> BoosterView::Conn::decode(const QJsonValue& value) {
    StoredForm::Reader r(value, u"conn");
    // Positional, in the order of Conn's members, not in the order encode() writes the keys.
    Conn c{r.flag(u"on"), r.text(u"word"), r.optText(u"server"), r.optInteger<int>(u"ms"),
           r.optFlag(u"busy")};
    if (!r.ok()) return std::unexpected(r.error());
    return c;
}

QJsonObject BoosterView::Hero::encode() const {
    QJsonObject o{{"mode", mode}, {"canPlay", canPlay}};
    put(o, QLatin1StringView("id"), id);
    put(o, QLatin1StringView("name"), name);
    put(o, QLatin1StringView("art"), art);
    put(o, QLatin1StringView("logo"), logo);
    put(o, QLatin1StringView("since"), since);
    put(o, QLatin1StringView("via"), via);
    put(o, QLatin1StringView("ms"), ms);
    put(o, QLatin1StringView("loss"), loss);
    // An empty list is written as an empty array and an unset one gets no key, so decode() can
    // tell the two apart.
    if (spark) {
        QJsonArray points;
        for (int p : *spark) points.append(p);
        o.insert("spark", points);
    }
    put(o, QLatin1StringView("text"), text);
    put(o, QLatin1StringView("region"), region);
    if (regions) o.insert("regions", StoredForm::encodeAll(*regions));
    if (legs) o.insert("legs", legs->encode());
    put(o, QLatin1StringView("regionPending"), regionPending);
    return o;
}

std::expected<BoosterView::Hero, QString> BoosterView::Hero::decode(const QJsonValue& value) {
    StoredForm::Reader r(value, u"hero");
    // Filled by name rather than by position, so the order of Hero's members does not matter here.
    Hero h;
    h.mode = r.text(u"mode");
    h.id = r.optText(u"id");
    h.name = r.optText(u"name");
    h.art = r.optText(u"art");
    h.logo = r.optText(u"logo");
    h.since = r.optInteger<qint64>(u"since");
    h.via = r.optText(u"via");
    h.ms = r.optInteger<int>(u"ms");
    h.loss = r.optNumber(u"loss");
    // The list is checked by hand, and only while the earlier fields were read without failure.
    if (r.ok() && r.has(u"spark")) {
        const QJsonValue points = r.object().value(u"spark");
        QList<int> spark;
        if (points.isArray()) {
            for (const QJsonValue& p : points.toArray()) {
                const auto n = StoredForm::integer<int>(p);
                // Stopping at the first value that is not an integer leaves the list short, and
                // the size check below turns that into a failure: for [3, "x", 5] it holds 1 value
                // against 3. An empty array passes, 0 against 0, and gives an empty list.
                if (!n) break;
                spark.append(*n);
            }
        }
        if (!points.isArray() || spark.size() != points.toArray().size())
            r.fail(u"spark", u"not a list of integers");
        else
            h.spark = std::move(spark);
    }
    h.text = r.optText(u"text");
    h.canPlay = r.flag(u"canPlay");
    h.region = r.optText(u"region");
    h.regions = r.optRecords<RegionOption>(u"regions");
    h.legs = r.optRecord<Legs>(u"legs");
    h.regionPending = r.optFlag(u"regionPending");
    if (!r.ok()) return std::unexpected(r.error());
    return h;
}

QJsonObject BoosterView::Card::encode() const {
    // These five are required, and decode() reads them as such; the ones below may be unset.
    QJsonObject o{
        {"id", id}, {"name", name}, {"state", state}, {"note", note}, {"canPlay", canPlay}};
    put(o, QLatin1StringView("art"), art);
    put(o, QLatin1StringView("hero"), hero);
    put(o, QLatin1StringView("cover"), cover);
    put(o, QLatin1StringView("logo"), logo);
    put(o, QLatin1StringView("custom"), custom);
    put(o, QLatin1StringView("region"), region);
    put(o, QLatin1StringView("ru"), ru);
    return o;
}

std::expected<BoosterView::Card, QString> BoosterView::Card::decode(const QJsonValue& value) {
    StoredForm::Reader r(value, u"card");
    Card c;
    c.id = r.text(u"id");
    c.name = r.text(u"name");
    c.art = r.optText(u"art");
    c.hero = r.optText(u"hero");
    c.cover = r.optText(u"cover");
    c.logo = r.optText(u"logo");
    c.state = r.text(u"state");
    c.note = r.text(u"note");
    c.canPlay = r.flag(u"canPlay");
    c.custom = r.optFlag(u"custom");
    c.region = r.optText(u"region");
    c.ru = r.optFlag(u"ru");
    if (!r.ok()) return std::unexpected(r.error());
    return c;
}

QJsonObject BoosterView::encode() const {
    // `mine` and `all` are both written in full, although BoosterBoard::view() builds `all` from
    // the cards of `mine` plus the rest.
    QJsonObject o{{"conn", conn.encode()},
                  {"sub", sub},
                  {"hasRoute", hasRoute},
                  {"gamesOn", gamesOn},
                  {"hero", hero.encode()},
                  {"mine", StoredForm::encodeAll(mine)},
                  {"all", StoredForm::encodeAll(all)}};
    put(o, QLatin1StringView("note"), note);
    if (regions) o.insert("regions", StoredForm::encodeAll(*regions));
    return o;
}

std::expected<BoosterView, QString> BoosterView::decode(const QJsonValue& value) {
    StoredForm::Reader r(value, u"view");
    BoosterView v;
    v.conn = r.record<Conn>(u"conn");
    v.sub = r.text(u"sub");
    v.hasRoute = r.flag(u"hasRoute");
    v.gamesOn = r.flag(u"gamesOn");
    v.hero = r.record<Hero>(u"hero");
    // The two lists are read independently, with no check that `all` contains `mine`.
    v.mine = r.records<Card>(u"mine");
    v.all = r.records<Card>(u"all");
    v.note = r.optText(u"note");
    v.regions = r.optRecords<RegionOption>(u"regions");
    if (!r.ok()) return std::unexpected(r.error());
    return v;
}

}  // namespace quelt
