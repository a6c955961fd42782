// What the project itself writes for the core: one share link per protocol
// and transport the share links give, and a document of the service's own
// as its profiles hold it. The tests hold the service to running all of it.
#pragma once

#include "links/ShareKey.h"

#include <QList>
#include <QString>

namespace vesk::tunnel::test {

inline const char* const projectLinks[] = {
    "vless://uuid-1@example.com:443?type=tcp&security=reality&sni=www.example.org&fp=chrome"
    "&pbk=PUBKEY&sid=ab12&spx=%2Fstart&flow=xtls-rprx-vision#Reality",
    "vless://uuid-2@ws.example.com:8443?type=ws&security=tls&path=%2Fws%3Fed%3D2048"
    "&host=cdn.example.com&sni=cdn.example.com&alpn=h2,http/1.1&fp=firefox#WS",
    "vless://uuid-3@g.example.com:443?type=grpc&serviceName=svc&mode=multi&authority=a.example"
    "&security=reality&pbk=K3&sni=s.example#GRPC",
    "vless://uuid-5@x.example.com:443?type=xhttp&path=%2Fx&host=x.example.com&mode=packet-up"
    "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%2C%22downloadSettings%22%3A%7B%22address"
    "%22%3A%22d.example%22%2C%22port%22%3A443%2C%22network%22%3A%22xhttp%22%7D%7D"
    "&security=tls&sni=x.example.com#XHTTP",
    "vless://uuid-7@u.example.com:80?type=httpupgrade&path=%2Fu&host=u.example.com#HU",
    "vless://uuid-8@h.example.com:80?type=tcp&headerType=http&path=%2Fa,%2Fb&host=x.com,y.com#HTTP",
    "vless://uuid-9@k.example.com:9000?type=kcp&headerType=wechat-video&seed=S#KCP",
    "vmess://uuid-v1@v.example.com:10086?type=ws&encryption=aes-128-gcm&security=tls&path=%2Fv"
    "&host=v.example.com&sni=v.example.com#VM",
    "vmess://eyJhZGQiOiJ2bS5leGFtcGxlLmNvbSIsInBvcnQiOjQ0MywiaWQiOiJ1dWlkLXYiLCJuZXQiOiJncnBj"
    "IiwicGF0aCI6ImciLCJ0bHMiOiJ0bHMiLCJzbmkiOiJ2bS5leGFtcGxlLmNvbSIsInBzIjoiVk0ifQ==",
    "trojan://pass%40word@t.example.com:443?sni=t.example.com#T",
    "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpzZWNyZXQ=@ss.example.com:8388#SS",
    "ss://2022-blake3-aes-128-gcm:a2V5a2V5a2V5a2V5a2V5:dXNlcnVzZXI=@s22.example.com:443#S22",
    "socks5://user:p%40ss@s.example.com:1080#SOCKS",
};

inline QList<quelt::ShareKey> projectKeys() {
    QList<quelt::ShareKey> keys;
    for (const char* link : projectLinks)
        if (auto key = quelt::ShareKey::fromParsing(QString::fromUtf8(link))) keys.append(*key);
    return keys;
}

// The core configuration of a service profile: entrances for everything and
// for games, a games balancer falling back to the direct road, the
// service's resolvers and measurements.
inline QString serviceDocument() {
    return QStringLiteral(R"({
      "inbounds":[{"tag":"tun-in","protocol":"tun","settings":{"name":"xray0","MTU":1500},
                   "sniffing":{"enabled":true,"destOverride":["http","tls","quic"],"routeOnly":true}}],
      "outbounds":[
        {"tag":"de-1","protocol":"vless","settings":{"vnext":[{"address":"de.entrance.test","port":443,
            "users":[{"id":"0f1e2d3c-aaaa-bbbb-cccc-5e6f7a8b9c0d","encryption":"none",
                      "flow":"xtls-rprx-vision"}]}]},
         "streamSettings":{"network":"tcp","security":"reality",
            "realitySettings":{"serverName":"r.test","publicKey":"K","shortId":"ab","fingerprint":"chrome"}}},
        {"tag":"fi-1","protocol":"vless","settings":{"address":"fi.entrance.test","port":443,
            "id":"0f1e2d3c-aaaa-bbbb-cccc-5e6f7a8b9c0d","encryption":"none"},
         "streamSettings":{"network":"xhttp","security":"tls","tlsSettings":{"serverName":"fi.entrance.test"},
            "xhttpSettings":{"path":"/x","mode":"auto"}}},
        {"tag":"gm-1","protocol":"trojan","settings":{"servers":[{"address":"gm.entrance.test","port":443,
            "password":"secret"}]},
         "streamSettings":{"security":"tls","tlsSettings":{"serverName":"gm.entrance.test"}}},
        {"tag":"direct","protocol":"freedom","settings":{}},
        {"tag":"block","protocol":"blackhole"}],
      "routing":{"domainStrategy":"IPIfNonMatch","rules":[
          {"type":"field","ruleTag":"quelt-ru-ip","ip":["geoip:ru","geoip:private"],"outboundTag":"direct"},
          {"type":"field","ruleTag":"quelt-games-proc","process":[],"balancerTag":"games"},
          {"type":"field","ruleTag":"quelt-main","network":"tcp,udp","balancerTag":"main"}],
        "balancers":[{"tag":"main","selector":["de-1","fi-1"],"strategy":{"type":"leastPing"}},
                     {"tag":"games","selector":["gm-1"],"fallbackTag":"direct"}]},
      "dns":{"servers":["https://1.1.1.1/dns-query","localhost"],"queryStrategy":"UseIPv4"},
      "observatory":{"subjectSelector":["de-1","fi-1","gm-1"],
                     "probeUrl":"https://www.gstatic.com/generate_204","enableConcurrency":true},
      "policy":{"levels":{"0":{"connIdle":300}}},
      "log":{"loglevel":"warning"}})");
}

}  // namespace vesk::tunnel::test
