// The one tunnel configuration the application keeps with the service (what
// the system's VPN preferences hold elsewhere): its provider, server address,
// name, enabled flag and keep-on rule. Kept as a 0600 file in the service's
// 0700 state folder, written atomically.
#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vesk::tunnel {

class TunnelStore {
public:
    explicit TunnelStore(QString folder);

    // Only the known fields of the right types are kept, texts cut at 1024
    // characters: a request never puts anything else on disk.
    static QJsonObject cleaned(const QJsonObject& settings);
    // Whether the settings ask to keep the tunnel connected.
    static bool keepOn(const QJsonObject& settings);

    std::optional<QJsonObject> load() const;
    bool save(const QJsonObject& settings);

private:
    QString folder_;
};

}  // namespace vesk::tunnel
