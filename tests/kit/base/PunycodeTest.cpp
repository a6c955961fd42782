/*
 * Compares the raw Punycode encoding of single labels with published samples, then the encoding of
 * whole domains, where each label is treated on its own and gains the "xn--" prefix only if it
 * holds non-ASCII characters. The last test uses Qt's own conversion as an independent reference.
 */
#include "base/Punycode.h"

#include "TestSupport.h"

#include <QUrl>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// Takes Unicode code points, not UTF-16 units; fromUcs4 would turn one above U+FFFF into a
// surrogate pair.
QString fromScalars(std::initializer_list<char32_t> scalars) {
    return QString::fromUcs4(scalars.begin(), qsizetype(scalars.size()));
}

}  // namespace

// The samples of RFC 3492 section 7.1 (lower-case output: no case annotation).
TEST(Punycode, EncodesTheRfcSamples) {
    // ASCII characters are copied first and closed with a "-", then the others follow as encoded
    // deltas. Hence "abc" becomes "abc-", a label already ending in "-" gets a second one, and a
    // label without ASCII has no delimiter at all.
    const struct {
        QString label;
        const char* encoded;
    } cases[] = {
        {fromScalars({0x0644, 0x064A, 0x0647, 0x0645, 0x0627, 0x0628, 0x062A, 0x0643, 0x0644,
                      0x0645, 0x0648, 0x0634, 0x0639, 0x0631, 0x0628, 0x064A, 0x061F}),
         "egbpdaj6bu4bxfgehfvwxn"},
        {fromScalars({0x4ED6, 0x4EEC, 0x4E3A, 0x4EC0, 0x4E48, 0x4E0D, 0x8BF4, 0x4E2D, 0x6587}),
         "ihqwcrb4cv8a8dqg056pqjye"},
        {fromScalars({0x4ED6, 0x5011, 0x7232, 0x4EC0, 0x9EBD, 0x4E0D, 0x8AAA, 0x4E2D, 0x6587}),
         "ihqwctvzc91f659drss3x8bo0yb"},
        {QString::fromUtf8("Pro\u010Dprost\u011Bnemluv\u00ED\u010Desky"),
         "Proprostnemluvesky-uyb24dma41a"},
        {fromScalars({0x306A, 0x305C, 0x307F, 0x3093, 0x306A, 0x65E5, 0x672C, 0x8A9E, 0x3092,
                      0x8A71, 0x3057, 0x3066, 0x304F, 0x308C, 0x306A, 0x3044, 0x306E, 0x304B}),
         "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
        {QString::fromUtf8("почемужеонинеговорятпорусски"), "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
        {u"-> $1.00 <-"_s, "-> $1.00 <--"},
        {u""_s, ""},
        {u"abc"_s, "abc-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Punycode::encode(c.label), QString::fromLatin1(c.encoded))
            << c.label.toStdString();
}

TEST(Punycode, EncodesScalarsBeyondTheBasicPlane) {
    // U+1F600 is one scalar value (a surrogate pair in UTF-16).
    EXPECT_EQ(Punycode::encode(QString::fromUtf8("\U0001F600")), "e28h");
    // A lone surrogate is read as U+FFFD rather than refused.
    const QChar lone[] = {QChar(0xD800)};
    EXPECT_EQ(Punycode::encode(QStringView(lone, 1)), Punycode::encode(QString(QChar(0xFFFD))));
}

TEST(Punycode, DomainEncodesOnlyNonAsciiLabels) {
    EXPECT_EQ(Punycode::domain(QString::fromUtf8("пример.рф")), "xn--e1afmkfd.xn--p1ai");
    EXPECT_EQ(Punycode::domain(QString::fromUtf8("mail.пример.com")), "mail.xn--e1afmkfd.com");
    // Empty labels are kept, so leading and doubled dots come back unchanged.
    EXPECT_EQ(Punycode::domain(u"..a..b"), "..a..b");
    EXPECT_EQ(Punycode::domain(u""), "");
    EXPECT_EQ(Punycode::domain(QString::fromUtf8("Ab.пример")), "Ab.xn--e1afmkfd")
        << "no case mapping here";
}

// Qt's IDNA conversion agrees with the raw encoding on plain Cyrillic names.
TEST(Punycode, AgreesWithQtOnCyrillicDomains) {
    // QUrl::toAce also maps case, which Punycode::domain does not, so the two can be compared only
    // on names already in lower case like these.
    for (const char* name :
         {"пример.рф", "москва.рф", "президент.рф", "почта.россия.рф", "ёлки.рф", "сайт.example"}) {
        const QString text = QString::fromUtf8(name);
        EXPECT_EQ(Punycode::domain(text), QString::fromLatin1(QUrl::toAce(text))) << name;
    }
}
