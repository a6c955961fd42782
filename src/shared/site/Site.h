// The one authority on the cinema site's addresses: the start page, which
// pages belong to the site and stay in the cinema window, which go to the
// browser, what an opened link stands for, and the page to come back to.
#pragma once

#include "desktop/SettingsKeys.h"

#include <QString>
#include <QUrl>

#include <optional>

class QSettings;

namespace vesk::Site {

// https://<main host>/ : the cinema's start page.
const QUrl& home();

// https on a cinema host, with no port or port 443.
bool isOurs(const QUrl& url);
// A page of the site about the apps for other platforms (never shown inside).
bool isAppsPage(const QUrl& url);
// A mail-login page of the service ("/login..." on a mail-login host).
bool isMailLogin(const QUrl& url);

// The cinema page a URL opened from outside stands for: a page of the site
// itself, or a vesk: deep link mapped onto the main host; nothing otherwise.
std::optional<QUrl> page(const QUrl& url);

// The remembered page, when it is still one the window may open.
std::optional<QUrl> lastPage(QSettings& defaults);
std::optional<QUrl> lastPage();
// Remembers a page the cinema window showed (watch, login and apps pages
// are never remembered).
void remember(const std::optional<QUrl>& url, QSettings& defaults);
void remember(const std::optional<QUrl>& url);

// The product token the web engine appends to its user agent.
QString userAgentTail();

// The settings key of the remembered page.
inline constexpr auto lastPageKey = SettingsKeys::lastPage.data();

}  // namespace vesk::Site
