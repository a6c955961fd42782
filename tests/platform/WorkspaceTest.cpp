/*
 * Checks the two halves of matching a link to a program: the type name a URL gives, and whether a
 * desktop entry's text lists that type.
 */
#include "Workspace.h"

#include "TestSupport.h"

using namespace Qt::StringLiterals;
using namespace vesk::platform;

TEST(Workspace, HandlerTypes) {
    EXPECT_EQ(DesktopWorkspace::handlerType(QUrl(u"magnet:?xt=1"_s)), u"x-scheme-handler/magnet"_s);
    // A scheme's case does not matter: MailTo gives the same type as mailto.
    EXPECT_EQ(DesktopWorkspace::handlerType(QUrl(u"MailTo:a@b"_s)), u"x-scheme-handler/mailto"_s);
    EXPECT_EQ(DesktopWorkspace::handlerType(QUrl::fromLocalFile(u"/tmp/a.torrent"_s)),
              u"application/x-bittorrent"_s);
    EXPECT_EQ(DesktopWorkspace::handlerType(QUrl(u"no-scheme"_s)), QString());
}

TEST(Workspace, DesktopEntryMimeTypes) {
    const QString entry =
        u"[Desktop "
        u"Entry]\nName=Torrents\nMimeType=application/x-bittorrent;x-scheme-handler/magnet;\n"
        "[Desktop Action x]\nMimeType=x-scheme-handler/mailto;\n"_s;
    EXPECT_TRUE(DesktopWorkspace::entryHandles(entry, u"x-scheme-handler/magnet"_s));
    EXPECT_TRUE(DesktopWorkspace::entryHandles(entry, u"application/x-bittorrent"_s));
    // Only the main group counts; mailto stands under the action's group.
    EXPECT_FALSE(DesktopWorkspace::entryHandles(entry, u"x-scheme-handler/mailto"_s));
    // A type must match whole, not as the beginning of a listed one.
    EXPECT_FALSE(DesktopWorkspace::entryHandles(entry, u"application/x-bit"_s));
    EXPECT_FALSE(DesktopWorkspace::entryHandles(
        u"[Desktop Entry]\nMimeTypes=x-scheme-handler/magnet\n"_s, u"x-scheme-handler/magnet"_s));
    // Spaces around the equals sign and a missing last semicolon are accepted.
    EXPECT_TRUE(DesktopWorkspace::entryHandles(
        u"[Desktop Entry]\nMimeType = x-scheme-handler/magnet\n"_s, u"x-scheme-handler/magnet"_s));
}
