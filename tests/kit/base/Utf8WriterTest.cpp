#include "base/Utf8Writer.h"

#include "MixedTexts.h"
#include "TestSupport.h"
#include "VectorPaths.h"

#include <QCryptographicHash>

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

using Writer = Utf8Writer::Written (*)(QStringView, qsizetype, qsizetype, unsigned char*);

// The text from `from` on, written a stretch of `stretch` units at a time as
// the key's digest takes it, each stretch starting where the last ended.
QByteArray writtenBy(Writer writer, QStringView text, qsizetype stretch, qsizetype from = 0) {
    QByteArray out;
    std::vector<unsigned char> buffer(std::size_t(Utf8Writer::room(stretch)));
    for (qsizetype i = from; i < text.size();) {
        const qsizetype to = std::min(text.size(), i + stretch);
        const Utf8Writer::Written written = writer(text, i, to, buffer.data());
        EXPECT_GE(written.end, to);
        EXPECT_LE(written.end, to + 1);
        EXPECT_LE(written.bytes, 3 * (to - i) + 1);
        out.append(reinterpret_cast<const char*>(buffer.data()), written.bytes);
        i = written.end;
    }
    return out;
}

// Pieces of every kind of unit: ASCII, two bytes, three bytes, pairs, lone
// halves, and the edges between the kinds.
const QString pieces[] = {
    u"x"_s,      u"Node 1 "_s, u"Узел"_s,   u"Ω"_s,      u"é"_s,    u"\u007F"_s,
    u"\u0080"_s, u"\u07FF"_s,  u"\u0800"_s, u"€"_s,      u"東京"_s, u"\uD7FF"_s,
    u"\uE000"_s, u"\uFFFD"_s,  u"\uFFFF"_s, u"🇩🇪"_s,     u"🚀"_s,    u"\xD83D"_s,
    u"\xDE80"_s, u"\xDBFF"_s,  u"\xDC00"_s, u"\x0000"_s, u"«»"_s,   u"(скобки)"_s,
};

// Each path in turn, whatever the processor would choose, and the one it
// chooses.
const struct {
    const char* name;
    Writer writer;
} writerPaths[] = {
    {"scalar", Utf8Writer::writeScalar},
    {"AVX2", Utf8Writer::writeVector},
    {"chosen", Utf8Writer::write},
};

// Every path, whole and in stretches that cut through every step of the
// vector path, against Qt's own UTF-8.
void expectWrittenAsQtDoes(const QString& text) {
    ASSERT_TRUE(test::processorRunsTheVectorPaths());
    const QByteArray expected = text.toUtf8();
    for (const qsizetype stretch : {1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 128, 4096})
        for (const auto& path : writerPaths)
            ASSERT_EQ(writtenBy(path.writer, text, stretch), expected)
                << path.name << " " << stretch;
}

// A vector path and the scalar one write the same bytes from any unit on, a
// lone low half at the start included.
void expectAgreesFromEveryStart(Writer writer) {
    ASSERT_TRUE(test::processorRunsTheVectorPaths());
    const QString text = test::MixedTexts(pieces, 1, 89).ofSize(300);
    for (qsizetype from = 0; from < text.size(); ++from)
        for (const qsizetype stretch : {1, 16, 17, 31, 32, 33, 40, 4096})
            ASSERT_EQ(writtenBy(writer, text, stretch, from),
                      writtenBy(Utf8Writer::writeScalar, text, stretch, from))
                << from << " " << stretch;
}

}  // namespace

TEST(Utf8Writer, EdgesOfEachLengthAreWrittenAsUtf8) {
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {u"\u007F"_s, "\x7F"},
        {u"\u0080"_s, "\xC2\x80"},
        {u"\u07FF"_s, "\xDF\xBF"},
        {u"\u0800"_s, "\xE0\xA0\x80"},
        {u"\uD7FF"_s, "\xED\x9F\xBF"},
        {u"\uE000"_s, "\xEE\x80\x80"},
        {u"\uFFFF"_s, "\xEF\xBF\xBF"},
        {u"\xD800\xDC00"_s, "\xF0\x90\x80\x80"},
        {u"\xDBFF\xDFFF"_s, "\xF4\x8F\xBF\xBF"},
        {u"🚀"_s, "\xF0\x9F\x9A\x80"},
        // A half without its other half is "?", as QString::toUtf8 writes it.
        {u"\xD83D"_s, "?"},
        {u"\xDE80"_s, "?"},
        {u"a\xD83Dz"_s, "a?z"},
        {u"\xDE80\xD83D"_s, "??"},
        {u"\xD83D\xD83D\xDE80"_s, "?\xF0\x9F\x9A\x80"},
        {u"\xD83D\xDE80\xDE80"_s, "\xF0\x9F\x9A\x80?"},
    };
    for (const auto& [text, bytes] : cases) {
        // Alone, and at every place of a 16-unit step and across its edges.
        for (qsizetype pad = 0; pad < 72; ++pad) {
            const QString padded = QString(pad, u'я') + text + QString(72 - pad, u'y');
            const QByteArray expected =
                QString(pad, u'я').toUtf8() + bytes + QByteArray(72 - pad, 'y');
            ASSERT_EQ(padded.toUtf8(), expected) << pad;
            expectWrittenAsQtDoes(padded);
            expectWrittenAsQtDoes(QString(pad, u'x') + text);
        }
    }
}

// A pair split by a stretch's end is written whole by the stretch it starts
// in, wherever the stretch starts; a half at a text's end is "?".
TEST(Utf8Writer, APairAcrossAStretchEndIsWrittenWhole) {
    ASSERT_TRUE(test::processorRunsTheVectorPaths());
    for (qsizetype at = 0; at < 70; ++at) {
        const QString text = QString(at, u'ж') + u"🚀"_s + QString(40, u'ж');
        for (const qsizetype stretch : {at + 1, at + 2})
            for (const auto& path : writerPaths)
                ASSERT_EQ(writtenBy(path.writer, text, stretch), text.toUtf8())
                    << path.name << " " << at;
        const QString cut = QString(at, u'ж') + u"\xD83D"_s;
        expectWrittenAsQtDoes(cut);
        EXPECT_TRUE(writtenBy(Utf8Writer::write, cut, 4096).endsWith('?'));
    }
}

TEST(Utf8Writer, BothPathsAgreeFromEveryStart) {
    expectAgreesFromEveryStart(Utf8Writer::writeVector);
    expectAgreesFromEveryStart(Utf8Writer::write);
}

TEST(Utf8Writer, RandomTextsOfEveryScriptAreWrittenAsQtDoes) {
    test::MixedTexts texts(pieces, 60, 8989);
    for (int round = 0; round < 3000; ++round) expectWrittenAsQtDoes(texts.next());
    const QString longText = texts.ofSize(200'000);
    expectWrittenAsQtDoes(longText);
    EXPECT_EQ(QCryptographicHash::hash(writtenBy(Utf8Writer::write, longText, 4096),
                                       QCryptographicHash::Sha256),
              QCryptographicHash::hash(longText.toUtf8(), QCryptographicHash::Sha256));
}
