// Why the placeholder outbounds of a configuration could not be turned into
// the core's own outbounds. Every failure names the entrance by the name the
// user sees it under (the share key's display name), so the user learns which
// entrance is at fault; none is ever dropped silently.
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

    ResolveFailure(Kind kind, QString name, QString payload = {})
        : kind_(kind), name_(std::move(name)), payload_(std::move(payload)) {}

    Kind kind() const { return kind_; }
    // The entrance's display name; empty for unreadableConfig and noTag, and
    // for a link that no longer reads and came without a name.
    const QString& name() const { return name_; }
    // The transport or security named in the link, or why its outbound
    // is refused; empty for the other kinds.
    const QString& payload() const { return payload_; }

    // A sentence.
    QString errorDescription() const;

    bool operator==(const ResolveFailure&) const = default;

private:
    Kind kind_;
    QString name_;
    QString payload_;
};

}  // namespace vesk::tunnel
