// An error of the tunnel layer as the system reports it: the error's domain,
// its code and its description. The application decides from domain and code
// (a configuration that could not be read or written ends an attempt quietly;
// an activation error becomes a sentence for the user), so the three are kept
// exactly as the layer gave them.
#pragma once

#include <QMetaType>
#include <QString>

namespace vesk::platform {

struct TunnelError {
    QString domain;
    qint64 code = 0;
    QString description;

    bool operator==(const TunnelError&) const = default;

    // Errors of the tunnel preferences and sessions. Code 5 means the tunnel
    // configuration could not be read or written.
    static QString vpnDomain() { return QStringLiteral("NEVPNErrorDomain"); }
    static constexpr qint64 configurationReadWriteFailed = 5;

    // Errors of the extension activation. Code 3: the application does not run
    // from its installed place; 11: the request was cancelled; 12: it was
    // superseded by a newer one; 13: the system refused the authorization.
    static QString extensionDomain() { return QStringLiteral("OSSystemExtensionErrorDomain"); }
    static constexpr qint64 unsupportedParentLocation = 3;
    static constexpr qint64 requestCanceled = 11;
    static constexpr qint64 requestSuperseded = 12;
    static constexpr qint64 authorizationRequired = 13;
};

}  // namespace vesk::platform

Q_DECLARE_METATYPE(vesk::platform::TunnelError)
