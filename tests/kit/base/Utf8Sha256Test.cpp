#include "base/Utf8Sha256.h"

#include "../MixedTexts.h"
#include "TestSupport.h"

#include <QCryptographicHash>

#include <random>
#include <thread>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

QByteArray digestOf(const QStringList& parts) {
    Utf8Sha256 digest;
    for (const QString& part : parts) digest.add(part);
    return digest.result();
}

// Qt's own SHA-256 of the parts' QString::toUtf8 one after another, the
// bytes the digest is defined on: a part that ends inside a surrogate pair
// ends with a lone half, written "?", as the next part starts with one.
QByteArray qtDigest(const QStringList& parts) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& part : parts) hash.addData(part.toUtf8());
    return hash.result();
}

const QString digestPieces[] = {
    u"x"_s,      u"Node 1 "_s, u"Узел"_s, u"€"_s,      u"東京"_s,   u"\u07FF"_s, u"\u0800"_s,
    u"\uFFFF"_s, u"🇩🇪"_s,      u"🚀"_s,    u"\xD83D"_s, u"\xDE80"_s, u"\x0000"_s, u"«»"_s,
};

}  // namespace

// The examples of FIPS 180-4 (and the empty message).
TEST(Utf8Sha256, GivesTheStandardsDigests) {
    const struct {
        QString text;
        const char* hex;
    } cases[] = {
        {u""_s, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {u"abc"_s, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {u"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"_s,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QString(1'000'000, u'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(digestOf({c.text}).toHex(), QByteArray(c.hex)) << c.text.size();
}

// The padding's edges (55, 56, 63, 64 bytes and one block on), the
// writer's stretch of 4,096 units with a pair or a lone half across it, and
// texts added in two at every place.
TEST(Utf8Sha256, EveryLengthAndEverySplitGivesTheDigestOfTheWhole) {
    QStringList texts;
    for (const qsizetype bytes : {1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129})
        texts.append(QString(bytes, u'q'));
    // Two-byte and three-byte characters, so that block edges fall inside one.
    for (const qsizetype units : {27, 28, 31, 32, 33, 63, 64, 65})
        texts.append(QString(units, u'ж') + u"€"_s);
    for (const qsizetype units : {4094, 4095, 4096, 4097, 8191, 8192, 8193, 12289}) {
        texts.append(QString(units, u'x'));
        texts.append(QString(units - 1, u'я') + u"🚀"_s + QString(units, u'東'));
        texts.append(QString(units - 1, u'x') + u"\xD83D"_s + QString(3, u'x'));
        texts.append(QString(units, u'x') + u"\xDE80"_s + QString(3, u'x'));
    }
    for (const QString& text : texts) {
        ASSERT_EQ(digestOf({text}), qtDigest({text})) << text.size();
        const qsizetype step = std::max<qsizetype>(1, text.size() / 40);
        for (qsizetype at = 0; at <= text.size(); at += step)
            ASSERT_EQ(digestOf({text.first(at), text.sliced(at)}),
                      qtDigest({text.first(at), text.sliced(at)}))
                << text.size() << " split at " << at;
    }
}

// Texts of every script, lone surrogates included, added in random parts:
// Qt's digest of the joined text's UTF-8.
TEST(Utf8Sha256, RandomTextsInRandomPartsGiveQtsDigest) {
    test::MixedTexts texts(digestPieces, 400, 8989);
    std::mt19937 random(89);
    for (int round = 0; round < 300; ++round) {
        const QString text = round % 50 == 0 ? texts.ofSize(70'000) : texts.next();
        QStringList parts;
        // Long parts, or many short ones gathered before they are hashed.
        const qsizetype longest = round % 2 ? 9000 : 40;
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype length = std::uniform_int_distribution<qsizetype>(
                0, std::min<qsizetype>(text.size() - at, longest))(random);
            parts.append(text.sliced(at, std::max<qsizetype>(length, 1)));
            at += std::max<qsizetype>(length, 1);
        }
        ASSERT_EQ(digestOf(parts), qtDigest(parts)) << round;
    }
}

// Digests alive together, one left unfinished, and digests on other threads
// each give the digest of their own parts, whatever was hashed before.
TEST(Utf8Sha256, DigestsAliveTogetherOrLeftUnfinishedKeepTheirOwnParts) {
    const QString longPart = QString(9000, u'ж');
    const QStringList first{u"vless"_s, u"h.test"_s, longPart}, second{u"Узел"_s, longPart, u"🚀"_s};
    {
        Utf8Sha256 abandoned;
        abandoned.add(longPart);
        abandoned.add(u"never finished"_s);
    }
    Utf8Sha256 a;
    Utf8Sha256 b;
    for (qsizetype i = 0; i < 3; ++i) {
        a.add(first[i]);
        b.add(second[i]);
    }
    {
        Utf8Sha256 inner;
        inner.add(u"inner"_s);
        EXPECT_EQ(inner.result(), qtDigest({u"inner"_s}));
    }
    EXPECT_EQ(a.result(), qtDigest(first));
    EXPECT_EQ(b.result(), qtDigest(second));
    for (int round = 0; round < 3; ++round) EXPECT_EQ(digestOf(first), qtDigest(first)) << round;

    QByteArray onThread;
    std::thread other([&] { onThread = digestOf(second); });
    other.join();
    EXPECT_EQ(onThread, qtDigest(second));
}
