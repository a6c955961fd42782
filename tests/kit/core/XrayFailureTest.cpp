/*
 * Pins the Russian text of each failure and the rule for comparing two of them. Texts join a fixed
 * prefix with a payload, and equality looks at both kind and payload, so other tests can compare
 * whole failures.
 */
#include "core/XrayFailure.h"

#include "TestSupport.h"

using namespace quelt;

TEST(XrayFailure, Descriptions) {
    EXPECT_EQ(XrayFailure::core("boom").errorDescription(), "ядро: boom");
    EXPECT_EQ(XrayFailure::unreadable().errorDescription(),
              "непонятный ответ ядра: настройка не разобралась");
    EXPECT_EQ(XrayFailure::unwritable().errorDescription(),
              "непонятный ответ ядра: настройка не собралась обратно");
    EXPECT_EQ(XrayFailure::foreignInbound("socks").errorDescription(),
              "в настройке посторонний вход «socks»");
    EXPECT_EQ(XrayFailure::noTunnelDescriptor().errorDescription(), "не нашли дескриптор туннеля");
    EXPECT_EQ(XrayFailure::core("100%@ sure").errorDescription(), "ядро: 100%@ sure")
        << "the payload goes in verbatim";
}

TEST(XrayFailure, EqualityIsCaseAndPayload) {
    EXPECT_EQ(XrayFailure::core("x"), XrayFailure::core("x"));
    EXPECT_NE(XrayFailure::core("x"), XrayFailure::core("y"));
    EXPECT_NE(XrayFailure::core("x"), XrayFailure::badAnswer("x"));
    // unreadable() is no kind of its own but badAnswer with a fixed payload, so rewording that
    // payload breaks this equality.
    EXPECT_EQ(XrayFailure::unreadable(), XrayFailure::badAnswer("настройка не разобралась"));
    EXPECT_EQ(XrayFailure::unreadable().kind(), XrayFailure::Kind::badAnswer);
}
