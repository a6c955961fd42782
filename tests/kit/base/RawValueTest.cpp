/*
 * Turns enum values into texts and back through a table specialised for a local enum, where only
 * an exact match finds a value.
 */
#include "RawValue.h"

#include "TestSupport.h"

namespace {
enum class Road { main, direct, slowLane };
}  // namespace

// The specialisation must stand before the first use of the table for Road, and its constexpr
// table is what lets allCases run inside the static_assert below.
template <>
struct quelt::RawTexts<Road> {
    static constexpr std::array table{
        RawText<Road>{Road::main, "main"},
        RawText<Road>{Road::direct, "direct"},
        RawText<Road>{Road::slowLane, "медленно"},
    };
};

TEST(RawValue, RoundTripsExactTextsOnly) {
    EXPECT_EQ(quelt::rawValue(Road::direct), "direct");
    EXPECT_EQ(quelt::rawValue(Road::slowLane), QString::fromUtf8("медленно"));
    EXPECT_EQ(quelt::fromRawValue<Road>(u"main"), Road::main);
    EXPECT_EQ(quelt::fromRawValue<Road>(QString::fromUtf8("медленно")), Road::slowLane);
    EXPECT_EQ(quelt::fromRawValue<Road>(u"Main"), std::nullopt);
    EXPECT_EQ(quelt::fromRawValue<Road>(u"main "), std::nullopt);
    EXPECT_EQ(quelt::fromRawValue<Road>(u""), std::nullopt);
    constexpr auto all = quelt::allCases<Road>();
    static_assert(all.size() == 3 && all[2] == Road::slowLane);
}
