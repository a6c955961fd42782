/*
 * Turns JSON texts into values with jsonOf and hands them to the static functions of
 * BridgeMessage, comparing typed results. A message's "t" picks a link, a follow state or a
 * connection rectangle, while push requests carry their name in "op" and have a reader of their
 * own. Input of the wrong shape must give an empty optional, so a caller can tell it from a real
 * message.
 */
#include "cinema/BridgeMessage.h"

#include "JsonText.h"
#include "TestSupport.h"

using namespace Qt::StringLiterals;
using namespace vesk;
using quelt::test::jsonOf;

TEST(BridgeMessage, ReadsTheFourMessages) {
    struct Case {
        const char* body;
        std::optional<BridgeMessage> message;
    };
    // A link needs a string and keeps its spaces, but a connection reads number by number: in x
    // "100", y null, w 40 and no h, just the width survives and the rest become 0. The negative
    // height passes unchanged.
    const Case cases[] = {
        {R"({"t":"link","v":" https://x/a "})",
         BridgeMessage{BridgeMessage::Link{u" https://x/a "_s}}},
        {R"({"t":"link","v":5})", std::nullopt},
        {R"({"t":"link"})", std::nullopt},
        {R"({"t":"followed"})", BridgeMessage{BridgeMessage::Follow{true}}},
        {R"({"t":"unfollowed","on":true})", BridgeMessage{BridgeMessage::Follow{false}}},
        {R"({"t":"conn","x":100,"y":60,"w":40,"h":20})",
         BridgeMessage{BridgeMessage::Connection{QRectF(100, 60, 40, 20)}}},
        {R"({"t":"conn","x":"100","y":null,"w":40})",
         BridgeMessage{BridgeMessage::Connection{QRectF(0, 0, 40, 0)}}},
        {R"({"t":"conn","x":true,"y":[1],"w":{},"h":-2.5})",
         BridgeMessage{BridgeMessage::Connection{QRectF(0, 0, 0, -2.5)}}},
        {R"({"t":"other"})", std::nullopt},
        {R"({"t":1})", std::nullopt},
        {R"({"v":"x"})", std::nullopt},
        {R"("link")", std::nullopt},
        {R"(["t","link"])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(BridgeMessage::read(jsonOf(c.body)), c.message) << c.body;
}

// The name is not checked against a list, so "whatever" comes back as it is; a missing or
// non-string "op" gives nothing.
TEST(BridgeMessage, PushOperations) {
    EXPECT_EQ(BridgeMessage::pushOperation(jsonOf(R"({"op":"enable"})")), u"enable"_s);
    EXPECT_EQ(BridgeMessage::pushOperation(jsonOf(R"({"op":"whatever"})")), u"whatever"_s);
    EXPECT_FALSE(BridgeMessage::pushOperation(jsonOf(R"({"op":1})")));
    EXPECT_FALSE(BridgeMessage::pushOperation(jsonOf(R"({"t":"state"})")));
    EXPECT_FALSE(BridgeMessage::pushOperation(jsonOf(R"("state")")));
}

// Both factors multiply position and size alike: at zoom 1.25, x 100 becomes 125 and height 20
// becomes 25.
TEST(BridgeMessage, ButtonRectangleFollowsZoomAndMagnification) {
    EXPECT_EQ(BridgeMessage::inView(QRectF(100, 60, 40, 20), 1.25, 1.0), QRectF(125, 75, 50, 25));
    EXPECT_EQ(BridgeMessage::inView(QRectF(100, 60, 40, 20), 1.0, 2.0), QRectF(200, 120, 80, 40));
}
