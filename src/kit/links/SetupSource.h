// What a user typed or pasted to add a setup: a setup link, or share links.
// The readers are tried in a fixed order and the first that accepts wins;
// when none does, the failure that explains the text best is reported.
#pragma once

#include "links/ShareKeys.h"
#include "links/SubscriptionLink.h"

#include <QString>
#include <QStringView>

#include <expected>
#include <variant>

namespace quelt {

class SetupSource {
public:
    // Any failure of the readers behind it, with one description.
    class Error {
    public:
        Error(SubscriptionLink::Failure failure) : value_(failure) {}     // NOLINT
        Error(ShareKeys::Failure failure) : value_(failure) {}            // NOLINT
        Error(ShareKey::Failure failure) : value_(std::move(failure)) {}  // NOLINT
        Error(const ShareKeys::Error& error);                             // NOLINT

        const SubscriptionLink::Failure* linkFailure() const {
            return std::get_if<SubscriptionLink::Failure>(&value_);
        }
        const ShareKeys::Failure* keysFailure() const {
            return std::get_if<ShareKeys::Failure>(&value_);
        }
        const ShareKey::Failure* keyFailure() const {
            return std::get_if<ShareKey::Failure>(&value_);
        }
        QString errorDescription() const;
        bool operator==(const Error&) const = default;

    private:
        std::variant<SubscriptionLink::Failure, ShareKeys::Failure, ShareKey::Failure> value_;
    };

    static SetupSource subscription(SubscriptionLink link) { return SetupSource(std::move(link)); }
    static SetupSource keys(ShareKeys keys) { return SetupSource(std::move(keys)); }

    static std::expected<SetupSource, Error> fromParsing(QStringView text);

    bool isSubscription() const { return std::holds_alternative<SubscriptionLink>(value_); }
    bool isKeys() const { return std::holds_alternative<ShareKeys>(value_); }
    const SubscriptionLink* link() const { return std::get_if<SubscriptionLink>(&value_); }
    const ShareKeys* shareKeys() const { return std::get_if<ShareKeys>(&value_); }

    // A short host to show: the link's host as written, or the first key's;
    // empty when there is none.
    QString host() const;

    bool operator==(const SetupSource&) const = default;

private:
    explicit SetupSource(SubscriptionLink link) : value_(std::move(link)) {}
    explicit SetupSource(ShareKeys keys) : value_(std::move(keys)) {}

    std::variant<SubscriptionLink, ShareKeys> value_;
};

}  // namespace quelt
