/*
 * Converts UTC date-times to and from seconds counted from 1970 or from 2001, two counts that lie
 * 978307200 seconds apart. Values no date can hold come back as nullopt.
 */
#include "base/RefDate.h"

#include "TestSupport.h"

#include <cmath>

using namespace quelt;

TEST(RefDate, ConvertsBetweenBothEpochs) {
    const QDateTime y2001 = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(RefDate::from2001(0), y2001);
    EXPECT_EQ(RefDate::from1970(978307200), y2001);
    EXPECT_DOUBLE_EQ(RefDate::to2001(y2001), 0);
    const QDateTime d = QDateTime(QDate(2026, 12, 14), QTime(5, 42, 7, 250), Qt::UTC);
    EXPECT_EQ(RefDate::from2001(RefDate::to2001(d)), d);
    EXPECT_DOUBLE_EQ(RefDate::to1970(d) - RefDate::to2001(d), 978307200.0);
}

TEST(RefDate, OutOfRangeIsAbsent) {
    EXPECT_EQ(RefDate::from1970(NAN), std::nullopt);
    EXPECT_EQ(RefDate::from1970(INFINITY), std::nullopt);
    EXPECT_EQ(RefDate::from2001(1e300), std::nullopt);
    EXPECT_EQ(RefDate::from2001(-1e300), std::nullopt);
    // Negative counts are valid: half a second before 1970 is -500 ms.
    EXPECT_EQ(RefDate::from1970(-0.5), QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC));
}

TEST(RefDate, WholeMillisecondsSurviveTheShiftBetweenEpochs) {
    // 978307199999 is one millisecond before 2001, so its count there is about -0.001. Cutting the
    // scaled double instead of rounding it could land a millisecond away.
    for (qint64 ms : {0LL, 1LL, 999LL, -1LL, 978307199999LL, 1735689600123LL, 4102444800999LL}) {
        const QDateTime d = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        EXPECT_EQ(RefDate::from2001(RefDate::to2001(d)), d) << ms;
        EXPECT_EQ(RefDate::from1970(RefDate::to1970(d)), d) << ms;
    }
    EXPECT_EQ(RefDate::from1970(1700000000.123),
              QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
}
