// A tunnel start as the service reads it from the options the application
// sent (TunnelWire::StartOptions): the core configuration, the pinned
// entrance's tag (an empty one is none) and whether the games route is on
// ("1"). The service keeps a kept-on start in this record's own form.
#pragma once

#include "tunnel/TunnelWire.h"

#include <QString>

#include <optional>

namespace vesk::tunnel {

struct StartOptions {
    QString config;
    std::optional<QString> pinned;
    bool games = false;

    static constexpr auto fields() {
        using quelt::JsonRecord::field;
        return std::tuple{field(&StartOptions::config, "config"),
                          field(&StartOptions::pinned, "pinned"),
                          field(&StartOptions::games, "games")};
    }
    bool operator==(const StartOptions&) const = default;

    static StartOptions of(const quelt::TunnelWire::StartOptions& sent);
    // The same start with an empty tag read as none.
    StartOptions cleaned() const;
};

}  // namespace vesk::tunnel
