#include "links/LineMarks.h"

#include "MixedTexts.h"
#include "TestSupport.h"
#include "VectorPaths.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// The rule as a reader states it: the first line feed, or the first ":"
// with "//" right after it.
qsizetype ruleMark(QStringView text, qsizetype from) {
    for (qsizetype j = from; j < text.size(); ++j) {
        if (text[j] == u'\n' || text.sliced(j).startsWith(u"://")) return j;
    }
    return text.size();
}

// Each path in turn, whatever the processor would choose, and the one it
// chooses.
void expectMark(QStringView text, qsizetype from, qsizetype mark) {
    ASSERT_TRUE(test::processorRunsTheVectorPaths());
    ASSERT_EQ(LineMarks::nextScalar(text, from), mark) << text.toString().toStdString() << from;
    ASSERT_EQ(LineMarks::nextVector(text, from), mark) << text.toString().toStdString() << from;
    ASSERT_EQ(LineMarks::next(text, from), mark) << text.toString().toStdString() << from;
}

// Units that are neither mark but look like one to a quick test: colons
// and slashes alone or in the wrong order, and units whose low byte is a
// line feed's, a colon's or a slash's.
const QString markLookalikes =
    u"a:b:/c/:d/\u010A\u013A\u012F\u0A0A\u3A3A\u2F2F:\u002F\u012F\u000B\u0009\u000D я🚀"_s;

}  // namespace

TEST(LinkLineMarks, TheFirstLineFeedOrSeparatorIsFound) {
    const struct {
        QString text;
        qsizetype mark;
    } cases[] = {
        {u""_s, -1},         {u"\n"_s, 0},
        {u"://"_s, 0},       {u":/"_s, -1},
        {u":"_s, -1},        {u"x:/\n"_s, 3},
        {u"::://"_s, 2},     {u":/:///"_s, 2},
        {u"a\r\nb"_s, 2},    {u"vless://x"_s, 5},
        {u"x: y\n://"_s, 4}, {u"a ://\n"_s, 2},
        {u"x/:/ ://"_s, 5},  {u"\u0A0A\u3A3A"_s, -1},
    };
    for (const auto& [text, mark] : cases) {
        // At every place of eight 16-unit steps and across their edges,
        // after units that only look like marks, and with the text's
        // end right after it.
        for (qsizetype pad = 0; pad < 134; ++pad) {
            QString padding;
            while (padding.size() < pad) padding += markLookalikes;
            padding.truncate(pad);
            const QString padded = padding + text;
            expectMark(padded, 0, mark < 0 ? padded.size() : pad + mark);
            const QString followed = padded + markLookalikes;
            expectMark(followed, 0, mark < 0 ? followed.size() : pad + mark);
            for (qsizetype from = 0; from <= pad; ++from)
                expectMark(followed, from, mark < 0 ? followed.size() : pad + mark);
        }
    }
}

TEST(LinkLineMarks, ASeparatorCutByTheTextsEndIsNoMark) {
    for (qsizetype size = 0; size < 134; ++size) {
        const QString text = QString(size, u'x') + u":/"_s;
        expectMark(text, 0, text.size());
        expectMark(text.first(text.size() - 1), 0, text.size() - 1);
        expectMark(text + u"/"_s, 0, size);
    }
}

TEST(LinkLineMarks, RandomTextsAreMarkedAsTheRuleSays) {
    const QString pieces[] = {
        u"\n"_s,   u":"_s,    u"/"_s,         u"//"_s,     u"://"_s,    u"x"_s,
        u" "_s,    u"Узел"_s, markLookalikes, u"🇩🇪"_s,     u"{x:1}"_s,  u"12:30 "_s,
        u"\r\n"_s, u"a/b"_s,  u"vless"_s,     u"ss://a"_s, u"http:/"_s, u"node-12 "_s,
    };
    quelt::test::MixedTexts texts(pieces, 60, 89);
    for (int round = 0; round < 5000; ++round) {
        const QString text = texts.next();
        for (qsizetype from = 0; from <= text.size(); from += 1 + round % 7)
            expectMark(text, from, ruleMark(text, from));
    }
}
