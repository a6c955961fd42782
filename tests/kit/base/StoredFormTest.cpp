/*
 * Reads typed fields out of JSON objects through a Reader that remembers its first failure, so a
 * caller may read every field and check ok() once at the end. Messages begin with the record name
 * given to the Reader, and nested records add their own, which makes a failure deep in a list
 * traceable.
 */
#include "base/StoredForm.h"

#include "JsonText.h"
#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;
using quelt::test::jsonOf;

namespace {

// A nested record that takes an extra argument, as the release records take
// their choice of name.
struct Tagged {
    QString tag;
    qint64 n = 0;

    // The extra argument follows the JSON value, as records() passes it on. An integer read
    // returns something even when it fails, so ok() must be checked before the record is handed
    // out.
    static std::expected<Tagged, QString> decode(const QJsonValue& v, const QString& tag) {
        StoredForm::Reader r(v, u"item");
        Tagged t{tag, r.integer<qint64>(u"n")};
        if (!r.ok()) return std::unexpected(r.error());
        return t;
    }
};

// Gives nullopt both for a non-integer and for 10 or more; the Reader reports either as "not
// small", using the word passed to optRead.
std::optional<int> small(const QJsonValue& v) {
    const auto n = StoredForm::integer<int>(v);
    return n && *n < 10 ? n : std::nullopt;
}

}  // namespace

TEST(StoredForm, FailuresNameTheRecordAndTheKeyAndKeepTheFirst) {
    struct Case {
        const char* text;
        QString failure;
    };
    // A null under a required key counts as missing. The input with 2.5 and "x" breaks two fields,
    // but only the first one read, a, is reported.
    const Case cases[] = {
        {"[]", u"page: not an object"_s},
        {R"({"b":true})", u"page.a: missing"_s},
        {R"({"a":null,"b":true})", u"page.a: missing"_s},
        {R"({"a":2.5,"b":"x"})", u"page.a: not an integer"_s},
        {R"({"a":1,"b":1})", u"page.b: not a boolean"_s},
        {R"({"a":1,"b":true,"c":5})", u"page.c: not text"_s},
        {R"({"a":1,"b":true,"s":12})", u"page.s: not small"_s},
    };
    for (const Case& c : cases) {
        StoredForm::Reader r(jsonOf(c.text), u"page");
        r.integer<qint64>(u"a");
        r.flag(u"b");
        r.optText(u"c");
        r.optRead(u"s", small, u"small");
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_EQ(r.error(), c.failure) << c.text;
    }
    StoredForm::Reader r(jsonOf(R"({"a":1,"b":false,"s":3})"), u"page");
    EXPECT_EQ(r.integer<qint64>(u"a"), 1);
    EXPECT_EQ(r.optRead(u"s", small, u"small"), 3);
    // An absent optional key gives nullopt without spoiling ok().
    EXPECT_EQ(r.optRead(u"t", small, u"small"), std::nullopt);
    EXPECT_TRUE(r.ok());
}

TEST(StoredForm, RecordsPassTheirExtraAndPlaceANestedFailure) {
    StoredForm::Reader good(jsonOf(R"({"items":[{"n":1},{"n":2}]})"), u"page");
    const QList<Tagged> items = good.records<Tagged>(u"items", u"t"_s);
    ASSERT_TRUE(good.ok()) << good.error().toStdString();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].n, 2);
    EXPECT_EQ(items[1].tag, u"t"_s);

    StoredForm::Reader bad(jsonOf(R"({"items":[{"n":1},{"n":"2"}]})"), u"page");
    // One bad element empties the whole list. The message joins the outer key, the index counted
    // from zero, and the nested Reader's own text.
    EXPECT_TRUE(bad.records<Tagged>(u"items", u"t"_s).isEmpty());
    EXPECT_EQ(bad.error(), u"page.items: [1] item.n: not an integer"_s);

    StoredForm::Reader missing(jsonOf("{}"), u"page");
    missing.records<Tagged>(u"items", u"t"_s);
    EXPECT_EQ(missing.error(), u"page.items: missing"_s);
}

TEST(StoredForm, LooseNumbersTellWholeFromAny) {
    EXPECT_EQ(StoredForm::wholeNumber(jsonOf("4.0")), 4);
    EXPECT_EQ(StoredForm::wholeNumber(jsonOf("4.5")), std::nullopt);
    // 1e19 is whole but exceeds the signed 64-bit maximum, about 9.22e18.
    EXPECT_EQ(StoredForm::wholeNumber(jsonOf("1e19")), std::nullopt);
    EXPECT_EQ(StoredForm::anyNumber(jsonOf("4.5")), 4.5);
    EXPECT_EQ(StoredForm::anyNumber(jsonOf("\"4.5\"")), std::nullopt);
    EXPECT_EQ(StoredForm::anyNumber(jsonOf("true")), std::nullopt);
}
