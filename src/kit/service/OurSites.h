// The service's own internet names. Which hosts belong to the service decides
// which links are setup links, which requests may take the direct road and
// which pages get the cinema window's scripts, so every such test asks here.
// The names themselves are settings of the build (BuildSettings.h).
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quelt::OurSites {

// The four registrable domains, in the order they are tried: the service's
// name under its two top-level domains, then the product's name under both.
const QStringList& domains();
// The four hosts that issue setup links (a link on the clipboard is offered
// only from one of these).
const QSet<QString>& clipboardHosts();
// The two hosts of the cinema site.
const QSet<QString>& cinemaHosts();
// The two connect hosts, whose login page is the mail-login page.
const QSet<QString>& mailLoginHosts();

// True for a domain itself and for any subdomain of one, whatever the letter
// case. A trailing dot, an empty host and a longer name that merely ends with
// a domain's text are not ours.
bool isOurs(QStringView host);

// Only the cinema hosts themselves (any letter case), not their subdomains.
bool isCinema(std::optional<QStringView> host);

// A script expression, true in a page whose host is a cinema host:
// ['a','b'].indexOf(location.hostname)>=0 with the hosts sorted.
QString cinemaHostJS();

}  // namespace quelt::OurSites
