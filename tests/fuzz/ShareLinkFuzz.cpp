// Share links, setup links, the URL splitter and the Base64 reader on any
// text: nothing may crash, a split URL joins back to its text, a key's share
// text reads back into the same key, and a setup link is always https with a
// host.
#include "base/Base64Text.h"
#include "base/TextKit.h"
#include "base/UrlParts.h"
#include "links/ShareKey.h"
#include "links/SubscriptionLink.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const auto parts = quelt::UrlParts::parse(text)) {
        if (parts->text() != text) __builtin_trap();
        (void)parts->queryItems();
        (void)parts->portNumber();
        (void)parts->lastPathComponent();
    }
    (void)quelt::UrlParts::percentDecoded(text);
    (void)quelt::Base64Text::decode(text);

    if (const auto key = quelt::ShareKey::fromParsing(text)) {
        if (key->name.isEmpty() || key->host.isEmpty() || key->port < 1 || key->port > 65535)
            __builtin_trap();
        // A name with white space at an end (from a host such as "%20") loses
        // it when read back; every other key reads back unchanged.
        if (quelt::TextKit::trimWhitespaceAndNewlines(key->name) == key->name) {
            const auto again = quelt::ShareKey::fromParsing(key->shareText());
            if (!again || *again != *key) __builtin_trap();
        }
    } else {
        (void)key.error().errorDescription();
    }

    if (const auto link = quelt::SubscriptionLink::fromParsing(text)) {
        if (link->host().isEmpty() || link->url().scheme() != u"https") __builtin_trap();
        (void)link->bearer();
    } else {
        (void)link.error().errorDescription();
    }
    if (const auto link = quelt::SubscriptionLink::fromClipboard(text)) {
        if (!link->isOurs() || !link->bearer()) __builtin_trap();
    }
    (void)quelt::SubscriptionLink::isInvite(text);
    return 0;
}
