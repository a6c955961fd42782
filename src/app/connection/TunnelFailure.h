// The tunnel controller's own failure: the tunnel extension is not active, or
// the configuration's connection is not a tunnel session.
#pragma once

#include <QString>

namespace vesk {

class TunnelFailure {
public:
    enum class Kind { notInstalled };

    static TunnelFailure notInstalled() { return TunnelFailure(Kind::notInstalled); }

    Kind kind() const { return kind_; }
    // "Подключение не установлено."
    QString errorDescription() const;

    bool operator==(const TunnelFailure&) const = default;

private:
    explicit TunnelFailure(Kind kind) : kind_(kind) {}
    Kind kind_;
};

}  // namespace vesk
