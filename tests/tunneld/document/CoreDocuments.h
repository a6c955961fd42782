// Small documents for the proxy core around the one tunnel inbound, as the
// tests of the core's schema write them, and the refusal of a server as the
// schema words it.
#pragma once

#include "document/CorePreparation.h"

#include <QString>

namespace vesk::tunnel::coredocuments {

using namespace Qt::StringLiterals;

inline const CoreRuntime runtime{u"xray0"_s, 41234, 1420};
inline const QString tun = uR"({"protocol":"tun","settings":{"name":"xray0"},"tag":"tun-in"})"_s;

// A configuration with the tunnel inbound and `rest` as its other members.
inline QString withTun(const QString& rest) {
    return u"{\"inbounds\":["_s + tun + u"]"_s + (rest.isEmpty() ? QString() : u","_s + rest) +
           u"}"_s;
}

// One outbound of `protocol` whose settings are `settings`.
inline QString withSettings(const QString& protocol, const QString& settings) {
    return withTun(u"\"outbounds\":[{\"protocol\":\""_s + protocol +
                   u"\",\"tag\":\"p\",\"settings\":"_s + settings + u"}]"_s);
}

// One outbound whose stream settings are `stream`.
inline QString withStream(const QString& stream) {
    return withTun(uR"("outbounds":[{"protocol":"vless","tag":"p","streamSettings":)"_s + stream +
                   u"}]"_s);
}

// One VLESS outbound whose server is `address`.
inline QString withServer(const QString& address) {
    return withSettings(u"vless"_s, u"{\"vnext\":[{\"address\":\""_s + address +
                                        u"\",\"port\":443,\"users\":[{\"id\":\"u\","
                                        u"\"encryption\":\"none\"}]}]}"_s);
}

// The refusal of a server at `address`, written as the document holds it,
// the reason, when there is one, after it.
inline QString serverRefusal(const QString& address, const QString& why = {}) {
    return u"В настройке запрещён локальный адрес «"_s + address +
           u"» («outbounds[0].settings.vnext[0].address»)"_s + why + u"."_s;
}

// One outbound whose TLS settings are `tls`.
inline QString withTls(const QString& tls) {
    return withStream(uR"({"security":"tls","tlsSettings":)"_s + tls + u"}"_s);
}

}  // namespace vesk::tunnel::coredocuments
