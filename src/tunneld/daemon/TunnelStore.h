// The one tunnel configuration the application keeps with the service (what
// the system's VPN preferences hold elsewhere): its provider, server address,
// name, enabled flag and keep-on rule. Kept as a 0600 file in the service's
// 0700 state folder, written atomically.
//
// The folder is opened when the store is made (or, missing then, made at
// the first save) and kept open: every file is read, written and removed
// through that one folder, whatever stands at its path later.
#pragma once

#include "document/StartOptions.h"
#include "system/StateFolder.h"

#include "tunnel/TunnelWire.h"

#include <QString>

#include <optional>

namespace vesk::tunnel {

class TunnelStore {
public:
    explicit TunnelStore(QString folder);

    using Settings = quelt::TunnelWire::Settings;

    // Texts cut at 1024 characters and at most 16 rules: a request never
    // puts more on disk.
    static Settings cleaned(Settings settings);

    std::optional<Settings> load() const;
    bool save(const Settings& settings);

    // The last start of a kept-on tunnel, as the application asked for it,
    // so that the service brings it up again when it starts, under the rules
    // of the service that runs then (it holds credentials: 0600, root's only).
    std::optional<StartOptions> loadStart() const;
    bool saveStart(const StartOptions& start);
    void forgetStart();

    // Where a restart's hold of the lock began (RestartHold), so that a
    // service started while it holds holds on: the boot it began in and
    // the moment, in milliseconds since that boot.
    struct Hold {
        QString boot;
        qint64 sinceBootMs = 0;
    };
    std::optional<Hold> loadHold() const;
    bool saveHold(const Hold& hold);
    void forgetHold();

private:
    // The folder opened, unless it was removed since: then opened anew, and
    // for a write made the service's own first (a read makes nothing).
    const StateFolder* readable() const;
    const StateFolder* writable();

    QString path_;
    mutable std::optional<StateFolder> folder_;
};

}  // namespace vesk::tunnel
