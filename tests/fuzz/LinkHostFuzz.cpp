// Whether a link goes to one of the service's hosts is decided on the host
// as written (UrlParts), but the request goes where Qt reads the same link
// (QUrl): both must give the same answer, or a link that reads as ours could
// carry the service's token and identity elsewhere, and the other way round.
// Qt's strict reading is the one links are sent with; its lenient reading
// must at least never take a link of ours elsewhere. The input is a link,
// and also the host of "https://INPUT/sub/x".
#include "base/UrlParts.h"
#include "links/SubscriptionLink.h"
#include "service/OurSites.h"

#include "FuzzSupport.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

using quelt::fuzz::check;

void sameAnswer(const QString& text) {
    const auto parts = quelt::UrlParts::parse(text);
    if (!parts || !parts->host || parts->host->isEmpty()) return;
    const QUrl url(parts->text(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return;
    const bool written = quelt::OurSites::isOurs(*parts->host);
    check(written == quelt::OurSites::isOurs(url.host(QUrl::FullyEncoded).toLower()));
    check(written == quelt::OurSites::isOurs(url.host()));
    // Read leniently, Qt decodes escapes in a host ("%76esk" is "vesk"): a
    // link that reads as ours must still go to one of ours.
    const QUrl lenient(parts->text());
    if (written && lenient.isValid())
        check(quelt::OurSites::isOurs(lenient.host(QUrl::FullyEncoded).toLower()));
    if (const auto link = quelt::SubscriptionLink::fromParsing(text))
        check(link->isOurs() == quelt::OurSites::isOurs(link->url().host(QUrl::FullyEncoded)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    sameAnswer(text);
    sameAnswer(QStringLiteral("https://") + text + QStringLiteral("/sub/x"));
    return 0;
}
