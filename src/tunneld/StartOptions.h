// A tunnel start as the service reads it from the options the application
// sent (TunnelWire::StartOptions): the core configuration, the pinned
// entrance's tag (an empty one is none) and whether the games route is on
// ("1").
#pragma once

#include "tunnel/TunnelWire.h"

#include <QString>

#include <optional>

namespace vesk::tunnel {

struct StartOptions {
    QString config;
    std::optional<QString> pinned;
    bool games = false;

    bool operator==(const StartOptions&) const = default;

    static StartOptions of(const quelt::TunnelWire::StartOptions& sent);
};

}  // namespace vesk::tunnel
