#include "core/BypassSites.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSet>

using namespace quelt;
using namespace Qt::StringLiterals;

TEST(BypassSites, CatalogueHasFourGroupsWithTheirCounts) {
    const auto& groups = BypassSites::groups();
    ASSERT_EQ(groups.size(), 4);
    const std::pair<const char*, qsizetype> expected[] = {
        {"banks", 29}, {"gov", 10}, {"shops", 27}, {"vkya", 24}};
    for (qsizetype i = 0; i < 4; ++i) {
        EXPECT_EQ(groups[i].id, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(groups[i].domains.size(), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(BypassSites::customLimit, 100);
}

TEST(BypassSites, EveryEntryIsUniqueAndAlreadyNormal) {
    QSet<QString> seen;
    for (const auto& group : BypassSites::groups()) {
        for (const QString& name : group.domains) {
            EXPECT_FALSE(seen.contains(name)) << name.toStdString();
            seen.insert(name);
            EXPECT_EQ(BypassSites::normalize(name), name);
            EXPECT_EQ(name.count(u'.'), 1) << name.toStdString();
            EXPECT_FALSE(name.startsWith(u"www.")) << name.toStdString();
        }
    }
    EXPECT_EQ(seen.size(), 90);
}

TEST(BypassSites, NormalizesWhatUsersType) {
    const QString label63(63, u'a');
    const QString label64(64, u'a');
    // Four 63-character labels and the dots make 255; trim to exactly 253.
    const QString name253 = label63 + u'.' + label63 + u'.' + label63 + u'.' + QString(61, u'b');
    const QString name254 = name253 + u'c';
    const struct {
        QString typed;
        std::optional<QString> normal;
    } cases[] = {
        {u"example.com"_s, u"example.com"_s},
        {u"  HTTPS://User:Pass@Shop.Example.COM:8443/path/x?q=1#frag \n"_s, u"shop.example.com"_s},
        {u"example.com?x=a/b"_s, u"example.com"_s},
        {u"example.com#a?b"_s, u"example.com"_s},
        {u"a@b@example.com"_s, u"example.com"_s},
        {u"http://example.com/a@b.c"_s, u"example.com"_s},
        {u"*.example.com"_s, u"example.com"_s},
        {u"*.*..example.com..."_s, u"example.com"_s},
        {u"*.www.example.com"_s, u"example.com"_s},
        {u"www.www.example.com"_s, u"www.example.com"_s},
        {u"WWW.Example.Com."_s, u"example.com"_s},
        {QString::fromUtf8("\u2028\u3000\texample.com\u0085"), u"example.com"_s},
        {QString::fromUtf8("пример.рф"), u"xn--e1afmkfd.xn--p1ai"_s},
        {QString::fromUtf8("ПРИМЕР.РФ"), u"xn--e1afmkfd.xn--p1ai"_s},
        {QString::fromUtf8("https://www.Москва.рф/новости"), u"xn--80adxhks.xn--p1ai"_s},
        {QString::fromUtf8("münchen.example"), u"xn--mnchen-3ya.example"_s},
        // Full lower-case mapping: U+0130 becomes "i" and a combining dot.
        {QString::fromUtf8("İstanbul.example"), u"xn--istanbul-o0e.example"_s},
        {label63 + u".com"_s, label63 + u".com"_s},
        {name253, name253},
        {u"a-b.c9"_s, u"a-b.c9"_s},
        {u"localhost"_s, std::nullopt},
        {u""_s, std::nullopt},
        {u"   "_s, std::nullopt},
        {u"..."_s, std::nullopt},
        {u"www."_s, std::nullopt},
        {u"www.com"_s, std::nullopt},
        {u"192.168.1.1"_s, std::nullopt},
        {u"http://10.0.0.1:8080/"_s, std::nullopt},
        {u"my_site.com"_s, std::nullopt},
        {u"my site.com"_s, std::nullopt},
        {u"-site.com"_s, std::nullopt},
        {u"site-.com"_s, std::nullopt},
        {u"a..com"_s, std::nullopt},
        {label64 + u".com"_s, std::nullopt},
        {name254, std::nullopt},
        {u"[::1]"_s, std::nullopt},
        {u"example.com:"_s, u"example.com"_s},
        {QString::fromUtf8("пример.рф") + QString(250, u'a'), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BypassSites::normalize(c.typed), c.normal) << c.typed.toStdString();
}

// Encoded labels count for the label limit: 41 Cyrillic letters encode to
// exactly 63 characters with the prefix, 42 to 65.
TEST(BypassSites, EncodedLabelsCountForTheLabelLimit) {
    const QString alphabet = QString::fromUtf8("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    const QString twice = alphabet + alphabet;
    const auto fits = BypassSites::normalize(twice.left(41) + u".com"_s);
    ASSERT_TRUE(fits.has_value());
    EXPECT_EQ(fits->indexOf(u'.'), 63);
    EXPECT_EQ(BypassSites::normalize(twice.left(42) + u".com"_s), std::nullopt);
}

TEST(BypassSites, MergesChosenGroupsAndCustomSites) {
    EXPECT_TRUE(BypassSites::domains({}, {}).isEmpty());

    QStringList all;
    for (const auto& group : BypassSites::groups()) all += group.domains;
    EXPECT_EQ((BypassSites::domains({u"vkya"_s, u"shops"_s, u"gov"_s, u"banks"_s}, {})), all)
        << "catalogue order, whatever the order asked";

    const QStringList gov = BypassSites::groups()[1].domains;
    EXPECT_EQ((BypassSites::domains({u"gov"_s, u"gov"_s, u"nothing"_s}, {})), gov);

    const QString firstGov = gov.first();
    const QStringList merged =
        BypassSites::domains({u"gov"_s}, {u"https://"_s + firstGov.toUpper(), u"Example.com"_s,
                                          u"bad"_s, u"*.example.com"_s, u"other.example"_s});
    EXPECT_EQ(merged, gov + QStringList({u"example.com"_s, u"other.example"_s}));
}

TEST(BypassSites, AHugeInternationalNameIsRefusedQuickly) {
    // Encoding costs the square of a label's length; a name too long to pass
    // anyway is refused before it is encoded.
    QString typed;
    for (int i = 0; i < 400'000; ++i) typed += QChar(char16_t(0x4E00 + i % 20'000));
    typed += u".com";
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(BypassSites::normalize(typed), std::nullopt);
    // Refused by its length, a blink even on a slow machine; encoded, this
    // label would take minutes.
    EXPECT_LT(timer.elapsed(), 10'000);
    // At the limit the encoded form decides, as before.
    const QString cyrillic = QString(60, QChar(u'д')) + u".рф"_s;
    EXPECT_EQ(BypassSites::normalize(cyrillic), std::nullopt)
        << "its encoded label is longer than 63";
    EXPECT_EQ(BypassSites::normalize(u"пример.рф"_s), u"xn--e1afmkfd.xn--p1ai"_s);
}
