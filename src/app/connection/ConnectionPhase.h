// The connection's phase as the model publishes it: its kind, with the exit
// the tunnel goes out by while `on` and the text shown while `failed`; and
// the one table of the changes between kinds the model may make.
#pragma once

#include "ConnectionKinds.h"
#include "TunnelExit.h"

#include <QString>

#include <optional>
#include <variant>

namespace vesk {

class ConnectionPhase {
public:
    using Kind = ConnectionKinds::PhaseKind;
    using Event = ConnectionKinds::PhaseEvent;

    // The kind of phase `event` leads to from a phase of kind `from`; nothing
    // where the change is not allowed (the phase then stays as it is).
    static std::optional<Kind> after(Kind from, Event event);

    static ConnectionPhase on(TunnelExit exit) { return ConnectionPhase(std::move(exit)); }
    static ConnectionPhase failed(QString text) { return ConnectionPhase(Failed{std::move(text)}); }
    static ConnectionPhase noSetup() { return ConnectionPhase(Plain{Kind::noSetup}); }
    static ConnectionPhase off() { return ConnectionPhase(Plain{Kind::off}); }
    static ConnectionPhase approving() { return ConnectionPhase(Plain{Kind::approving}); }
    static ConnectionPhase starting() { return ConnectionPhase(Plain{Kind::starting}); }

    Kind kind() const;
    bool isOn() const { return kind() == Kind::on; }
    bool isFailed() const { return kind() == Kind::failed; }
    // The exit of `on`, else null.
    const TunnelExit* exit() const { return std::get_if<TunnelExit>(&value_); }
    // The text of `failed`, else empty.
    QString failure() const;

    bool operator==(const ConnectionPhase&) const = default;

private:
    struct Failed {
        QString text;
        bool operator==(const Failed&) const = default;
    };
    struct Plain {
        Kind kind;
        bool operator==(const Plain&) const = default;
    };
    explicit ConnectionPhase(std::variant<TunnelExit, Failed, Plain> v) : value_(std::move(v)) {}
    std::variant<TunnelExit, Failed, Plain> value_;
};

}  // namespace vesk
