#include "links/SetupSource.h"

#include "base/TextKit.h"
#include "base/UrlParts.h"

namespace quelt {

// The list failure is dereferenced unchecked, so an error without a key failure must hold one.
SetupSource::Error::Error(const ShareKeys::Error& error)
    : value_(error.keyFailure() ? decltype(value_)(*error.keyFailure())
                                : decltype(value_)(*error.listFailure())) {}

QString SetupSource::Error::errorDescription() const {
    return std::visit([](const auto& failure) { return failure.errorDescription(); }, value_);
}

std::expected<SetupSource, SetupSource::Error> SetupSource::fromParsing(QStringView input) {
    const QString text = TextKit::trimWhitespaceAndNewlines(input);
    if (text.isEmpty()) return std::unexpected(SubscriptionLink::Failure::empty());

    // "quelt://add?url=" may carry share links instead of a setup link.
    if (const auto parts = UrlParts::parse(text); parts && parts->scheme &&
                                                  parts->scheme->toLower() == u"quelt" &&
                                                  parts->host && parts->host->toLower() == u"add") {
        if (const auto item = parts->firstQueryItem(u"url"); item && item->value) {
            // Once the value holds share links, their failure is final; without any, the text goes
            // on to the setup link reader.
            if (!ShareKeys::links(*item->value).isEmpty()) {
                auto keys = ShareKeys::fromParsing(*item->value);
                if (!keys) return std::unexpected(keys.error());
                return SetupSource(std::move(*keys));
            }
        }
    }

    auto link = SubscriptionLink::fromParsing(text);
    if (link) return SetupSource(std::move(*link));
    // An invite is reported at once, without trying the text as share links.
    if (link.error() == SubscriptionLink::Failure::invite())
        return std::unexpected(SubscriptionLink::Failure::invite());

    auto keys = ShareKeys::fromParsing(text);
    if (keys) return SetupSource(std::move(*keys));
    const bool noKeys =
        keys.error().listFailure() && *keys.error().listFailure() == ShareKeys::Failure::noKeys();
    // Without any share link the text was meant as a setup link.
    if (noKeys && ShareKeys::links(text).isEmpty()) return std::unexpected(link.error());
    // Share links were found but not accepted, so their failure explains more than the setup
    // link's.
    return std::unexpected(keys.error());
}

QString SetupSource::host() const {
    if (const auto* subscription = link()) return subscription->host();
    const ShareKeys& list = std::get<ShareKeys>(value_);
    return list.keys.isEmpty() ? QString() : list.keys.front().host;
}

}  // namespace quelt
