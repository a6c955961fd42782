// Every script the cinema window puts into its page or runs there: the
// injected ones (the page's world and the relay of the application's), and
// those that act on the cinema page's own elements, so that what the
// application knows of the page's DOM is written in one place.
#pragma once

#include <QString>

namespace vesk::PageScripts {

// The web engine's script worlds: the page's own, and one of the
// application's that the page cannot see.
inline constexpr int mainWorld = 0;
inline constexpr int applicationWorld = 1;

// The injected scripts, each returning at once outside the cinema hosts.
const QString& sidebarCSS();
const QString& bridgeJS();
const QString& pushShimJS();
// The page's two message handlers, in its own world: they hand every
// message to the relay below.
const QString& handlersJS();
// The relay in the application's world of the main frame, the only holder
// of the web channel: it passes a message on with the origin of its
// document.
const QString& channelJS();
QString safeTopLine(double barHeight);
// The whole user script of the page's world for a title-bar height.
QString userScript(double barHeight);
// A text as a script string literal.
QString jsString(const QString& text);

// The scripts that act on the cinema page (in its own world unless said).
// Follows the sidebar's or tab bar's link to `path` as the user would, or
// goes there through the page's own history.
QString goTo(const QString& path);
// Opens the page's search as its "/" key does.
const QString& openSearch();
const QString& clearStorage();
// Clicks the page's own connection button when the page shows it; the
// result is whether it did.
const QString& clickConnectionButton();
// The page's declared theme colour, or an empty text (application world).
const QString& themeColour();
// Pauses every video and sound of the page (application world).
const QString& pauseMedia();
// Whether the point (in CSS pixels of the viewport), or the focused element,
// lies in the page itself rather than in an embedded frame (application
// world, where the page's scripts cannot change what the DOM functions do).
QString pointInPage(double x, double y);
const QString& focusInPage();

}  // namespace vesk::PageScripts
