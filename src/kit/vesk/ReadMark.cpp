/*
 * Turns a reading mark into its stored JSON object and back, and compares two marks. encode and
 * decode must agree on the keys and on which values are numbers, so a field added or renamed in
 * one has to change in the other too.
 */
#include "vesk/ReadMark.h"

#include "base/StoredForm.h"
#include "vesk/ReadEquality.h"

using namespace Qt::StringLiterals;

namespace quelt {

bool operator==(const ReadMark& a, const ReadMark& b) {
    using ReadEquality::same;
    // The position counts as well: the same chapter at page 4 and at page 5 gives two unequal
    // marks.
    return same(a.shelf, b.shelf) && same(a.slug, b.slug) && same(a.name, b.name) &&
           same(a.cover, b.cover) && same(a.type, b.type) && same(a.key, b.key) && a.ch == b.ch &&
           a.total == b.total && a.page == b.page && a.fresh == b.fresh && a.at == b.at;
}

QJsonObject ReadMark::encode() const {
    return QJsonObject{
        {u"shelf"_s, shelf},         {u"slug"_s, slug},           {u"name"_s, name},
        {u"cover"_s, cover},         {u"type"_s, type},           {u"key"_s, key},
        {u"ch"_s, qint64(ch)},       {u"total"_s, qint64(total)}, {u"page"_s, qint64(page)},
        {u"fresh"_s, qint64(fresh)}, {u"at"_s, qint64(at)},
    };
}

std::expected<ReadMark, QString> ReadMark::decode(const QJsonValue& value) {
    StoredForm::Reader r(value, u"mark");
    ReadMark mark{
        .shelf = r.text(u"shelf"),
        .slug = r.text(u"slug"),
        .name = r.text(u"name"),
        .cover = r.text(u"cover"),
        .type = r.text(u"type"),
        .key = r.text(u"key"),
        .ch = r.integer<qint64>(u"ch"),
        .total = r.integer<qint64>(u"total"),
        .page = r.integer<qint64>(u"page"),
        .fresh = r.integer<qint64>(u"fresh"),
        .at = r.integer<qint64>(u"at"),
    };
    // One check after the last field is enough, because the reader keeps the failure; the partly
    // filled mark is then discarded and only the error returned.
    if (!r.ok()) return std::unexpected(r.error());
    return mark;
}

}  // namespace quelt
