#include "CoreSchemaOutbounds.h"

#include "CoreKeys.h"
#include "CoreSchemaTransports.h"

#include "core/CoreVocabulary.h"

namespace vesk::tunnel::CoreSchema {

using namespace Qt::StringLiterals;

namespace {

struct Protocol {
    QStringView name;     // as the core registers it
    QStringView written;  // the name the service writes
    Shape settings;
    bool placeholder = false;
};

void userLevel(Fields& f) {
    f.integer(u"level", 0, 0xffffffff);
}

// Outbound servers and their users, in the long form (lists of servers)
// and the short one (one server in the settings themselves).

void vlessUser(Fields& f) {
    f.text(u"id");
    f.text(u"encryption");
    f.text(u"flow");
    f.text(u"email");
    userLevel(f);
}

void vlessServer(Fields& f) {
    endpoint(f);
    f.objects(u"users", vlessUser);
}

void vlessSettings(Fields& f) {
    f.objects(u"vnext", vlessServer);
    endpoint(f);
    vlessUser(f);
}

void vmessUser(Fields& f) {
    f.text(u"id");
    f.text(u"security");
    f.integer(u"alterId", 0, 65535);
    f.text(u"email");
    userLevel(f);
}

void vmessServer(Fields& f) {
    endpoint(f);
    f.objects(u"users", vmessUser);
}

void vmessSettings(Fields& f) {
    f.objects(u"vnext", vmessServer);
    endpoint(f);
    vmessUser(f);
}

void trojanServer(Fields& f) {
    endpoint(f);
    f.text(u"password");
    f.text(u"email");
    userLevel(f);
}

void trojanSettings(Fields& f) {
    f.objects(u"servers", trojanServer);
    trojanServer(f);
}

void shadowsocksServer(Fields& f) {
    endpoint(f);
    f.text(u"method");
    f.text(u"password");
    f.boolean(u"uot");
    f.integer(u"UoTVersion", 0, 2);
    f.text(u"email");
    userLevel(f);
}

void shadowsocksSettings(Fields& f) {
    f.objects(u"servers", shadowsocksServer);
    shadowsocksServer(f);
}

void proxyUser(Fields& f) {
    f.text(u"user");
    f.text(u"pass");
    f.text(u"email");
    userLevel(f);
}

void proxyServer(Fields& f) {
    endpoint(f);
    f.objects(u"users", proxyUser);
}

void socksSettings(Fields& f) {
    f.objects(u"servers", proxyServer);
    endpoint(f);
    proxyUser(f);
}

void httpSettings(Fields& f) {
    socksSettings(f);
    f.textMap(u"headers");
}

void freedomSettings(Fields& f) {
    f.choice(u"domainStrategy", domainStrategies);
    f.redirect(u"redirect");
    f.integer(u"userLevel", 0, 0xffffffff);
    f.object(u"fragment", [](Fields& f) {
        f.text(u"packets");
        f.range(u"length");
        f.range(u"interval");
    });
    f.objects(u"noises", [](Fields& f) {
        f.choice(u"type", {u"rand", u"str", u"base64", u"hex"});
        f.textOrInteger(u"packet");
        f.range(u"delay");
    });
}

void blackholeSettings(Fields& f) {
    f.object(u"response", [](Fields& f) { f.choice(u"type", {u"none", u"http"}); });
}

void dnsOutboundSettings(Fields& f) {
    f.choice(u"network", {u"tcp", u"udp"});
    f.dnsServer(u"address", false);
    f.port(u"port");
    f.integer(u"userLevel", 0, 0xffffffff);
    f.objects(u"rules", [](Fields& f) {
        f.choice(u"action", {u"accept", u"drop", u"refuse", u"hijack", u"return"});
        f.textOrInteger(u"qType");
        f.textOrInteger({u"qtype", u"qType"});
        f.geoList(u"domain", Files::refused);
    });
    f.choice(u"nonIPQuery", {u"reject", u"drop", u"skip"});
    f.integers(u"blockTypes");
}

void placeholderSettings(Fields& f) {
    f.text(u"link");
    f.text(u"name");
}

const Protocol protocols[] = {
    {u"freedom", u"freedom", freedomSettings},
    {u"direct", u"freedom", freedomSettings},
    {u"blackhole", u"blackhole", blackholeSettings},
    {u"block", u"blackhole", blackholeSettings},
    {u"dns", u"dns", dnsOutboundSettings},
    {u"vless", u"vless", vlessSettings},
    {u"vmess", u"vmess", vmessSettings},
    {u"trojan", u"trojan", trojanSettings},
    {u"shadowsocks", u"shadowsocks", shadowsocksSettings},
    {u"socks", u"socks", socksSettings},
    {u"http", u"http", httpSettings},
    {quelt::CoreVocabulary::linkProtocol, quelt::CoreVocabulary::linkProtocol, placeholderSettings,
     true},
};

const Protocol* protocolNamed(const QString& name) {
    for (const Protocol& protocol : protocols)
        if (protocol.name == name) return &protocol;
    return nullptr;
}

// The protocol of an outbound, as the core names it.
const Protocol* readProtocol(Fields& f) {
    const std::optional<QJsonValue> value = f.take(u"protocol");
    if (f.reading().failed()) return nullptr;
    if (!value) {
        f.reading().refuse(u"в настройке выход без протокола («%1»)"_s.arg(f.place()));
        return nullptr;
    }
    if (!value->isString()) {
        f.refuseKind(u"protocol");
        return nullptr;
    }
    const QString name = value->toString();
    bool ascii = true;
    for (QChar c : name) ascii = ascii && c.unicode() < 0x80;
    const QString folded = ascii ? CoreKeys::folded(name) : QString();
    if (folded == u"wireguard") {
        f.reading().refuse(
            u"в настройке запрещён протокол «%1» («%2»): устройство WireGuard в ядре"_s.arg(
                name, f.placeOf(u"protocol")));
        return nullptr;
    }
    const Protocol* known = protocolNamed(folded);
    if (!known || (known->placeholder && !f.reading().placeholdersAllowed)) {
        f.reading().refuse(
            u"в настройке неизвестный протокол «%1» («%2»)"_s.arg(name, f.placeOf(u"protocol")));
        return nullptr;
    }
    if (name == known->written)
        f.keep(u"protocol", *value);
    else
        f.put(u"protocol", known->written.toString());
    return known;
}

}  // namespace

void outboundShape(Fields& f) {
    const Protocol* protocol = readProtocol(f);
    if (!protocol) return;
    f.text(u"tag");
    f.object(u"settings", protocol->settings);
    // A placeholder becomes an outbound made from its link alone.
    if (protocol->placeholder) return;
    f.object(u"streamSettings", stream);
    f.object(u"mux", [](Fields& f) {
        f.boolean(u"enabled");
        f.integer(u"concurrency");
        f.integer(u"xudpConcurrency");
        f.choice(u"xudpProxyUDP443", {u"", u"reject", u"allow", u"skip"});
    });
    f.object(u"proxySettings", [](Fields& f) {
        f.text(u"tag");
        f.boolean(u"transportLayer");
    });
    f.choice(u"targetStrategy", domainStrategies);
}

}  // namespace vesk::tunnel::CoreSchema
