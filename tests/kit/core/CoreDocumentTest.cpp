#include "core/CoreDocument.h"

#include "core/XrayConfig.h"

#include "TestSupport.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

CoreDocument read(const char* text) {
    std::optional<CoreDocument> document = CoreDocument::parse(QString::fromUtf8(text));
    EXPECT_TRUE(document) << text;
    return document.value_or(*CoreDocument::parse(u"{}"_s));
}

}  // namespace

TEST(CoreDocument, ReadsOnlyAStandardJsonObject) {
    const char* refused[] = {
        "",  "[1]",        "1",          "\"text\"",    "null",
        "{", "{\"a\":.5}", "{\"a\":1.}", "{\"a\":1} x", "{\"a\":\"\x01\"}",
    };
    for (const char* text : refused)
        EXPECT_FALSE(CoreDocument::parse(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(CoreDocument::parse(u"{}"_s));
    EXPECT_TRUE(CoreDocument::parse(u" {\"a\": [1, 2.5e3, \"\\/\"]} "_s));
}

TEST(CoreDocument, AnUneditedDocumentWritesTheVeryTextItRead) {
    const QString texts[] = {
        u"{}"_s,
        u"{ \"b\": 1,\n  \"a\": \"x/y\" }"_s,  // spacing, key order and a bare "/" kept
        u"{\"a\":\"x\\/y\",\"u\":\"\\u0444\"}"_s,
    };
    for (const QString& text : texts) {
        const CoreDocument document = *CoreDocument::parse(text);
        const auto written = document.write();
        ASSERT_TRUE(written) << text.toStdString();
        EXPECT_EQ(*written, text);
        EXPECT_EQ(written->constData(), text.constData()) << "the input itself, not a copy";
        EXPECT_FALSE(document.isEdited());
    }
}

TEST(CoreDocument, AnEditedDocumentIsWrittenCompactWithSlashesEscaped) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {R"({ "b": 1, "a": "x/y" })", R"({"a":"x\/y","b":1,"c":true})"},
        {R"({"a/b": ["ф", 9007199254740993]})", R"({"a\/b":["ф",9007199254740993],"c":true})"},
        {R"({"a": {"b": [ ]}})", R"({"a":{"b":[]},"c":true})"},
    };
    for (const Case& c : cases) {
        CoreDocument document = read(c.text);
        document.edit().insert(u"c"_s, true);
        const auto written = document.write();
        ASSERT_TRUE(written) << c.text;
        EXPECT_EQ(*written, QString::fromUtf8(c.written));
        // And the written text reads back as the same document.
        EXPECT_EQ(CoreDocument::parse(*written)->root(), document.root()) << c.text;
    }
}

TEST(CoreDocument, CopiesAreValuesAndOnlyTheEditedOneChanges) {
    const QString text = uR"({"outbounds":[{"tag":"a"}]})"_s;
    const CoreDocument original = *CoreDocument::parse(text);
    CoreDocument copy = original;
    copy.setOutbounds(QJsonArray{QJsonObject{{u"tag"_s, u"b"_s}}});
    EXPECT_EQ(original.write(), text);
    EXPECT_FALSE(original.isEdited());
    EXPECT_TRUE(copy.isEdited());
    EXPECT_EQ(copy.write(), uR"({"outbounds":[{"tag":"b"}]})"_s);
}

TEST(CoreDocument, ViewsAreLenient) {
    struct Case {
        const char* text;
        std::optional<qsizetype> inbounds, outbounds, rules, balancers;
        bool routing, observatory;
    };
    const Case cases[] = {
        {"{}", {}, {}, {}, {}, false, false},
        {R"({"inbounds":[{}],"outbounds":[{},{}],"routing":{"rules":[{}],"balancers":[]},)"
         R"("observatory":{}})",
         1, 2, 1, 0, true, true},
        // Another type is as good as missing.
        {R"({"inbounds":{},"outbounds":"x","routing":[],"observatory":[]})",
         {},
         {},
         {},
         {},
         false,
         false},
        {R"({"routing":{"rules":{},"balancers":null}})", {}, {}, {}, {}, true, false},
        // An array of objects counts only when every element is one.
        {R"({"inbounds":[{},null],"outbounds":[{},1],"routing":{"rules":[{},"r"],)"
         R"("balancers":[[]]}})",
         {},
         {},
         {},
         {},
         true,
         false},
    };
    const auto size = [](const std::optional<QJsonArray>& array) {
        return array ? std::optional(array->size()) : std::nullopt;
    };
    for (const Case& c : cases) {
        const CoreDocument document = read(c.text);
        EXPECT_EQ(size(document.inbounds()), c.inbounds) << c.text;
        EXPECT_EQ(size(document.outbounds()), c.outbounds) << c.text;
        EXPECT_EQ(size(document.rules()), c.rules) << c.text;
        EXPECT_EQ(size(document.balancers()), c.balancers) << c.text;
        EXPECT_EQ(document.routing().has_value(), c.routing) << c.text;
        EXPECT_EQ(document.observatory().has_value(), c.observatory) << c.text;
    }
}

TEST(CoreDocument, NavigationHelpersTakeOnlyTheirType) {
    EXPECT_EQ(CoreDocument::textOf(QJsonValue(u"a"_s)), u"a"_s);
    EXPECT_EQ(CoreDocument::textOf(QJsonValue(1)), std::nullopt);
    EXPECT_EQ(CoreDocument::textOf(QJsonValue()), std::nullopt);
    EXPECT_EQ(CoreDocument::objectOf(QJsonArray{}), std::nullopt);
    EXPECT_EQ(CoreDocument::textsOf(QJsonArray{u"a"_s, u"b"_s}), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(CoreDocument::textsOf(QJsonArray{u"a"_s, 1}), std::nullopt);
    EXPECT_EQ(CoreDocument::textsOf(QJsonArray{}), QStringList{});
    EXPECT_EQ(CoreDocument::objectsOf(QJsonArray{QJsonObject{}, QJsonValue()}), std::nullopt);
}

TEST(CoreDocument, SetRulesMakesRoutingWhenItIsNoObject) {
    const QJsonArray rules{QJsonObject{{u"ruleTag"_s, u"r"_s}}};
    for (const char* text :
         {"{}", R"({"routing":[1]})", R"({"routing":{"domainStrategy":"AsIs"}})"}) {
        CoreDocument document = read(text);
        document.setRules(rules);
        EXPECT_EQ(document.rules(), rules) << text;
    }
    CoreDocument kept = read(R"({"routing":{"domainStrategy":"AsIs","rules":[]}})");
    kept.setRules(rules);
    EXPECT_EQ(kept.routing()->value(u"domainStrategy"), u"AsIs"_s);
}

// Edits chained on one document read the text once and write it once, with
// the same result as the text forms one after another.
TEST(CoreDocument, ChainedEditsMatchTheTextFormsAndReadOnce) {
    const QString text = QStringLiteral(
        R"({"routing":{"rules":[{"ruleTag":"quelt-games-proc","balancerTag":"games"},)"
        R"({"ruleTag":"quelt-main","balancerTag":"main"}],"balancers":[)"
        R"({"tag":"games","selector":["a","b"]},{"tag":"main","selector":["a","c"]}]}})");
    const QString byText = *XrayConfig::pin(*XrayConfig::withoutGames(text), u"a"_s);

    const quint64 before = CoreDocument::parses();
    CoreDocument document = *CoreDocument::parse(text);
    EXPECT_TRUE(XrayConfig::withoutGames(document));
    EXPECT_TRUE(XrayConfig::pin(document, u"a"_s));
    EXPECT_FALSE(XrayConfig::pin(document, u"z"_s));
    const auto written = document.write();
    EXPECT_EQ(CoreDocument::parses() - before, 1u);
    EXPECT_EQ(written, byText);
}
