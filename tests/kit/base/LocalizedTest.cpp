/*
 * Replaces printf and Objective-C style placeholders with ready-made texts, tested through
 * fillPlaceholders and through tr, which takes numbers and strings directly.
 */
#include "base/Localized.h"

#include "TestSupport.h"

using namespace quelt;

TEST(Localized, FillsPlaceholdersInOrder) {
    struct Case {
        const char* pattern;
        QStringList args;
        const char* out;
    };
    // A numbered placeholder picks its argument by position; one whose argument is absent, like a
    // lone final percent sign, stays as written.
    const Case cases[] = {
        {"Осталось %lld дн.", {"5"}, "Осталось 5 дн."},
        {"%@ из %@", {"a", "b"}, "a из b"},
        {"%2$@ затем %1$@", {"a", "b"}, "b затем a"},
        {"%1$lld%%", {"40"}, "40%"},
        {"%d и %ld", {"1", "2"}, "1 и 2"},
        {"без аргумента %@", {}, "без аргумента %@"},
        {"конец %", {}, "конец %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillPlaceholders(QString::fromUtf8(c.pattern), c.args), QString::fromUtf8(c.out))
            << c.pattern;
}

TEST(Localized, TrUsesTheRussianKey) {
    EXPECT_EQ(tr("Осталось %lld дн.", 3), QString::fromUtf8("Осталось 3 дн."));
    EXPECT_EQ(tr("%@ — %@", QString::fromUtf8("а"), "b"), QString::fromUtf8("а — b"));
}
