// The error of the core configuration's editors, with the text a user reads.
#pragma once

#include <QString>

namespace quelt {

class XrayFailure {
public:
    enum class Kind {
        core,                // a message reported by the proxy core
        badAnswer,           // the configuration did not read or did not write back
        foreignInbound,      // an inbound other than the tunnel's (payload: its protocol)
        noTunnelDescriptor,  // the tunnel's descriptor was not found
    };

    static XrayFailure core(QString message) { return {Kind::core, std::move(message)}; }
    static XrayFailure badAnswer(QString text) { return {Kind::badAnswer, std::move(text)}; }
    static XrayFailure foreignInbound(QString protocol) {
        return {Kind::foreignInbound, std::move(protocol)};
    }
    static XrayFailure noTunnelDescriptor() { return {Kind::noTunnelDescriptor, {}}; }

    // The two texts of badAnswer that the editors use.
    static XrayFailure unreadable();  // "настройка не разобралась"
    static XrayFailure unwritable();  // "настройка не собралась обратно"

    Kind kind() const { return kind_; }
    // The message, text or protocol; empty for noTunnelDescriptor.
    const QString& payload() const { return payload_; }

    QString errorDescription() const;

    bool operator==(const XrayFailure&) const = default;

private:
    XrayFailure(Kind kind, QString payload) : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    QString payload_;
};

}  // namespace quelt
