// The panel's five text styles at a text size of the user's: the sizes its
// parts read by name are the platform styles' at that size.
#include "TestSupport.h"

#include "tokens/SkyType.h"
#include "tray/ConnectionPanelSource.h"
#include "tray/PanelFonts.h"

using namespace vesk;

TEST(PanelFonts, EachStyleKeepsThePlatformStylesSizeAtTheTextSize) {
    using Size = quelt::design::SkyTextSizeKind::Size;
    const quelt::design::SkyType type;
    for (const Size size : {Size::XSmall, Size::Large, Size::XXXLarge, Size::Accessibility3}) {
        SCOPED_TRACE(int(size));
        const PanelFonts fonts = ConnectionPanelSource::fontsAt(size);
        EXPECT_EQ(fonts.title3, type.styleSize(QStringLiteral("title3"), size));
        EXPECT_EQ(fonts.headline, type.styleSize(QStringLiteral("headline"), size));
        EXPECT_EQ(fonts.body, type.styleSize(QStringLiteral("body"), size));
        EXPECT_EQ(fonts.callout, type.styleSize(QStringLiteral("callout"), size));
        EXPECT_EQ(fonts.caption, type.styleSize(QStringLiteral("caption"), size));
    }
    // A larger text size makes every style larger.
    const PanelFonts small = PanelFonts::at(Size::XSmall);
    const PanelFonts large = PanelFonts::at(Size::Accessibility3);
    EXPECT_LT(small.callout, large.callout);
    EXPECT_LT(small.caption, large.caption);
    EXPECT_LT(small.title3, large.title3);
}
