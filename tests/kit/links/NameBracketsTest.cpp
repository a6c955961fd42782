#include "links/NameBrackets.h"

#include "MixedTexts.h"
#include "TestSupport.h"
#include "VectorPaths.h"

using namespace quelt;
using namespace Qt::StringLiterals;

namespace {

// The rule as a reader states it: brackets in their order, each closing
// one taking the last opening one still open; the first that finds none is
// the cut.
qsizetype ruleCut(QStringView name) {
    int depth = 0;
    for (qsizetype j = 0; j < name.size(); ++j) {
        const char16_t c = name[j].unicode();
        if (c == u'(' || c == u'[' || c == u'{' || c == u'\u00AB') {
            ++depth;
        } else if (c == u')' || c == u']' || c == u'}' || c == u'\u00BB') {
            if (depth == 0) return j;
            --depth;
        }
    }
    return -1;
}

// Each path in turn, whatever the processor would choose, and the one it
// chooses.
void expectCut(QStringView name, qsizetype cut) {
    ASSERT_TRUE(test::processorRunsTheVectorPaths());
    ASSERT_EQ(NameBrackets::unbalancedClosingScalar(name), cut) << name.toString().toStdString();
    ASSERT_EQ(NameBrackets::unbalancedClosingVector(name), cut) << name.toString().toStdString();
    ASSERT_EQ(NameBrackets::unbalancedClosing(name), cut) << name.toString().toStdString();
}

// Units that are no bracket but look like one to a quick test: the
// neighbours of the brackets, and units whose low byte is a bracket's.
const QString lookalikes =
    u"Y_y\u007F\u00FF\u0128\u0129\u015B\u015D\u017B\u017D\u01AB\u01BB"
    u"\u2028\u8029\uFF5D\uABAB\uBBBB я🚀"_s;

}  // namespace

TEST(LinkNameBrackets, AClosingBracketWithoutItsOpeningOneIsTheCut) {
    const struct {
        QString name;
        qsizetype cut;
    } cases[] = {
        {u"Узел"_s, -1},
        {u")"_s, 0},
        {u"a)b"_s, 1},
        {u"(a)b)"_s, 4},
        {u"«Имя»»"_s, 5},
        {u"[{(«"_s, -1},
        {u"(]"_s, -1},
        {u"]["_s, 0},
        {u"{x:1} [DE] (b)}"_s, 14},
        {u"((((()))))"_s, -1},
        {u"(()))("_s, 4},
        {u"»"_s, 0},
        {u"Y_y\u00FF\u0129"_s, -1},
    };
    for (const auto& [name, cut] : cases) {
        // At every place of four 32-unit steps and across their edges,
        // after units that only look like brackets.
        for (qsizetype pad = 0; pad < 134; ++pad) {
            QString padding;
            while (padding.size() < pad) padding += lookalikes;
            padding.truncate(pad);
            if (padding.endsWith(QChar(0xD83D))) padding.back() = u'x';
            const QString padded = padding + name + lookalikes;
            expectCut(padded, cut < 0 ? -1 : pad + cut);
        }
    }
}

// Depths the 8-bit running sums of a step cannot hold: hundreds of brackets
// open, then closed, then one closing bracket too many.
TEST(LinkNameBrackets, DeepNamesAreCountedExactly) {
    for (const int depth : {31, 32, 33, 127, 128, 129, 300}) {
        const QString open = QString(depth, u'(');
        const QString closed = QString(depth, u')');
        expectCut(open + closed, -1);
        expectCut(open + u"x"_s + closed + u"]"_s, 2 * depth + 1);
        expectCut(open + closed.chopped(1), -1);
        expectCut(open.chopped(1) + closed, 2 * depth - 2);
    }
}

TEST(LinkNameBrackets, RandomNamesAreCutAsTheRuleSays) {
    // Pairs as names hold them, and brackets alone, so that cuts fall deep in.
    const QString pieces[] = {
        u"("_s,       u")"_s,     u"["_s,        u"]"_s,           u"{"_s,
        u"}"_s,       u"«"_s,     u"»"_s,        u"x"_s,           u" "_s,
        u"Узел"_s,    lookalikes, u"node-12 "_s, u"🇩🇪"_s,          u"(резерв)"_s,
        u"[VLESS]"_s, u"{x:1}"_s, u"«Имя»"_s,    u"(a [b] {c})"_s, u"(((x)))"_s,
    };
    quelt::test::MixedTexts names(pieces, 120, 89);
    for (int round = 0; round < 5000; ++round) {
        const QString name = names.next();
        expectCut(name, ruleCut(name));
    }
}

// Every run of up to ten units of "(", ")" and a letter, at a step's start,
// across the edge of a 32-unit step, and there after an opening bracket that
// the run may close: a step takes its brackets one by one only where its
// depth may fall below zero, and a run short enough to list whole shows
// each way it can.
TEST(LinkNameBrackets, EveryShortRunOfBracketsIsCutAsTheRuleSays) {
    const char16_t units[] = {u'(', u')', u'x'};
    for (int length = 1; length <= 10; ++length) {
        int count = 1;
        for (int k = 0; k < length; ++k) count *= 3;
        for (int code = 0; code < count; ++code) {
            QString run;
            for (int k = 0, rest = code; k < length; ++k, rest /= 3) run += QChar(units[rest % 3]);
            for (const QString& before :
                 {QString(), QString(59, u'x'), u"("_s + QString(60, u'x')}) {
                const QString name = before + run;
                expectCut(name, ruleCut(name));
            }
        }
    }
}
