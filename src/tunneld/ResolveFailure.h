// Why the placeholder outbounds of a configuration could not be turned into
// the core's own outbounds. Every failure names the placeholder's tag, so the
// user learns which entrance is at fault; none is ever dropped silently.
#pragma once

#include <QString>

namespace vesk::tunnel {

class ResolveFailure {
public:
    enum class Kind {
        unreadableConfig,  // the configuration is not a JSON object
        noTag,             // a placeholder without a text "tag"
        unreadableLink,    // the link is missing or no longer reads as a share key
        transport,         // a transport the core does not know (payload: its name)
        security,          // a security the core does not know (payload: its name)
        credentials,       // the link's user or password cannot be read
        extra,             // the transport's extra settings are not a JSON object
        refusedExtra,      // the outbound the link makes holds what the schema refuses
                           // (payload: why)
    };

    ResolveFailure(Kind kind, QString tag, QString payload = {})
        : kind_(kind), tag_(std::move(tag)), payload_(std::move(payload)) {}

    Kind kind() const { return kind_; }
    // The placeholder's tag; empty for unreadableConfig and noTag.
    const QString& tag() const { return tag_; }
    // The transport or security named in the link, or why its outbound
    // is refused; empty for the other kinds.
    const QString& payload() const { return payload_; }

    QString errorDescription() const;

    bool operator==(const ResolveFailure&) const = default;

private:
    Kind kind_;
    QString tag_;
    QString payload_;
};

}  // namespace vesk::tunnel
