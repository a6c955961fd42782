// Where each entrance of a configuration answers, and the TLS name to show it.
#include "core/XrayConfig.h"

#include "TestSupport.h"

using namespace quelt;
using Target = XrayConfig::ProbeTarget;
using Endpoint = XrayConfig::Endpoint;

namespace quelt::XrayConfig {
// GoogleTest finds PrintTo through the namespace of the argument's type, so both overloads have to
// be in quelt::XrayConfig. Without them a failed comparison would print the raw bytes of the
// structures.
void PrintTo(const Endpoint& e, std::ostream* os) {
    *os << e.host.toStdString() << ':' << e.port;
}
// An absent name prints as "none" and an empty one as nothing after the equals sign, so the two
// can be told apart in a failure.
void PrintTo(const ProbeTarget& t, std::ostream* os) {
    *os << t.host.toStdString() << ':' << t.port
        << " tls=" << (t.tlsName ? t.tlsName->toStdString() : "none");
}
}  // namespace quelt::XrayConfig

namespace {

QString withOutbounds(const char* outbounds) {
    return QStringLiteral("{\"outbounds\": ") + QString::fromUtf8(outbounds) + u'}';
}

}  // namespace

TEST(XrayConfigProbe, EndpointsFromVnextOrSettings) {
    // The first vnext entry is used when it has a text address and a numeric port; otherwise the
    // address and port directly under "settings" are tried. In "fallback" the port "443" is text,
    // so s.test:80 is taken. A "servers" list is not read, and an outbound without a tag or
    // without "settings" is left out. The protocol plays no part here: "fallback" and "big" have
    // none.
    const QString config = withOutbounds(R"([
        {"tag": "v", "protocol": "vless", "settings": {"vnext": [{"address": "V.test", "port": 443},
                                                                 {"address": "second.test", "port": 1}]}},
        {"tag": "t", "protocol": "trojan", "settings": {"address": "t.test", "port": 8443.9}},
        {"tag": "fallback", "settings": {"vnext": [{"address": "nv.test", "port": "443"}],
                                         "address": "s.test", "port": 80}},
        {"tag": "none", "settings": {"vnext": [{"address": "nv.test"}]}},
        {"tag": "servers", "protocol": "shadowsocks", "settings": {"servers": [{"address": "x", "port": 1}]}},
        {"tag": "direct", "protocol": "freedom"},
        {"tag": "nosettings", "address": "x.test", "port": 1},
        {"protocol": "vless", "settings": {"address": "untagged.test", "port": 1}},
        {"tag": "big", "settings": {"address": "b.test", "port": 1e300}}
    ])");
    // The host keeps its letter case. A fractional port is cut (8443.9 gives 8443) and one beyond
    // the range of int is held at its maximum (1e300) instead of overflowing in the conversion.
    const QMap<QString, Endpoint> expected{
        {"v", {"V.test", 443}},
        {"t", {"t.test", 8443}},
        {"fallback", {"s.test", 80}},
        {"big", {"b.test", std::numeric_limits<int>::max()}},
    };
    EXPECT_EQ(XrayConfig::endpoints(config), expected);
}

TEST(XrayConfigProbe, TlsNamesFromStreamSettings) {
    // The security value, compared without regard to case, decides which block is read: "reality"
    // takes its name from realitySettings even when tlsSettings has one. Other values, such as
    // "none" and "xtls", give no name. "direct" has TLS settings but no endpoint, so it has no
    // target at all.
    const QString config = withOutbounds(R"([
        {"tag": "tls", "settings": {"address": "h1.test", "port": 1},
         "streamSettings": {"security": "tls"}},
        {"tag": "TLS", "settings": {"address": "h2.test", "port": 2},
         "streamSettings": {"security": "TLS", "tlsSettings": {"serverName": "sni2.test"}}},
        {"tag": "reality", "settings": {"address": "h3.test", "port": 3},
         "streamSettings": {"security": "reality", "realitySettings": {"serverName": "sni3.test"},
                            "tlsSettings": {"serverName": "wrong.test"}}},
        {"tag": "realityNoName", "settings": {"address": "h4.test", "port": 4},
         "streamSettings": {"security": "reality", "realitySettings": {"serverName": 5}}},
        {"tag": "emptyName", "settings": {"address": "h5.test", "port": 5},
         "streamSettings": {"security": "tls", "tlsSettings": {"serverName": ""}}},
        {"tag": "none", "settings": {"address": "h6.test", "port": 6},
         "streamSettings": {"security": "none", "tlsSettings": {"serverName": "x.test"}}},
        {"tag": "xtls", "settings": {"address": "h7.test", "port": 7}, "streamSettings": {"security": "xtls"}},
        {"tag": "nostream", "settings": {"address": "h8.test", "port": 8}},
        {"tag": "direct", "protocol": "freedom", "streamSettings": {"security": "tls"}}
    ])");
    // A missing serverName, or one that is not text (the 5 of "realityNoName"), is replaced by the
    // host. An empty text is different: it counts as given and leaves the target without a TLS
    // name.
    const QMap<QString, Target> expected{
        {"tls", {"h1.test", 1, QString("h1.test")}},
        {"TLS", {"h2.test", 2, QString("sni2.test")}},
        {"reality", {"h3.test", 3, QString("sni3.test")}},
        {"realityNoName", {"h4.test", 4, QString("h4.test")}},
        {"emptyName", {"h5.test", 5, std::nullopt}},
        {"none", {"h6.test", 6, std::nullopt}},
        {"xtls", {"h7.test", 7, std::nullopt}},
        {"nostream", {"h8.test", 8, std::nullopt}},
    };
    EXPECT_EQ(XrayConfig::probeTargets(config), expected);
}

TEST(XrayConfigProbe, TheLaterOutboundOfATagWins) {
    // The later outbound replaces the earlier one as a whole. The first has TLS and the second has
    // no streamSettings, so the result has no TLS name; merging the two would wrongly give one.
    const QString config = withOutbounds(R"([
        {"tag": "x", "settings": {"address": "first.test", "port": 1}, "streamSettings": {"security": "tls"}},
        {"tag": "x", "settings": {"address": "second.test", "port": 2}}
    ])");
    EXPECT_EQ(XrayConfig::endpoints(config), (QMap<QString, Endpoint>{{"x", {"second.test", 2}}}));
    EXPECT_EQ(XrayConfig::probeTargets(config),
              (QMap<QString, Target>{{"x", {"second.test", 2, std::nullopt}}}));
}

TEST(XrayConfigProbe, OutboundsThatAreNotAllObjectsGiveNothing) {
    // The first outbound would be usable alone, but the number beside it makes the whole array
    // count as unreadable.
    const QString config =
        withOutbounds(R"([{"tag": "x", "settings": {"address": "a", "port": 1}}, 1])");
    EXPECT_TRUE(XrayConfig::endpoints(config).isEmpty());
    EXPECT_TRUE(XrayConfig::probeTargets(config).isEmpty());
}

TEST(XrayConfigProbe, PlaceholdersTakeHostPortAndTlsNameFromTheirLink) {
    // For the protocol "quelt-link" the link is the sole source: "broken" and "nolink" carry a
    // usable address and port, yet both are left out instead of falling back to them.
    const QString config = withOutbounds(R"([
        {"tag": "reality", "protocol": "quelt-link",
         "settings": {"link": "vless://0f1e2d3c-aaaa-bbbb-cccc-1234567890ab@Edge.test:443?security=reality&sni=r.test&pbk=key&type=tcp"}},
        {"tag": "tls", "protocol": "quelt-link",
         "settings": {"link": "vless://u@tls.test:8443?security=tls&type=ws"}},
        {"tag": "trojan", "protocol": "quelt-link", "settings": {"link": "trojan://pw@[2001:db8::7]:443"}},
        {"tag": "trojanSni", "protocol": "quelt-link", "settings": {"link": "trojan://pw@t.test:443?sni=s.test"}},
        {"tag": "trojanNone", "protocol": "quelt-link", "settings": {"link": "trojan://pw@t.test:443?security=none&sni=s.test"}},
        {"tag": "plain", "protocol": "quelt-link", "settings": {"link": "vless://u@p.test:80?security=none"}},
        {"tag": "vmess", "protocol": "quelt-link", "settings": {"link": "vmess://eyJ2IjoiMiIsInBzIjoiQW1zdGVyZGFtIiwiYWRkIjoidm0udGVzdCIsInBvcnQiOiI0NDMiLCJpZCI6ImI4MzEzODFkLTYzMjQtNGQ1My1hZDRmLThjZGE0OGIzMDgxMSIsImFpZCI6IjAiLCJuZXQiOiJ3cyIsInR5cGUiOiJub25lIiwiaG9zdCI6ImNkbi50ZXN0IiwicGF0aCI6Ii9yYXkiLCJ0bHMiOiJ0bHMiLCJzbmkiOiJ2bS50ZXN0In0="}},
        {"tag": "broken", "protocol": "quelt-link",
         "settings": {"link": "vless://", "address": "fallback.test", "port": 1}},
        {"tag": "nolink", "protocol": "quelt-link", "settings": {"address": "fallback.test", "port": 1}}
    ])");
    // Trojan links count as TLS unless they say otherwise, while VLESS links have to ask for it.
    // The IPv6 host loses its brackets, both as host and as TLS name. The VMess link gives a host
    // and port but no TLS name.
    const QMap<QString, Target> expected{
        {"reality", {"Edge.test", 443, QString("r.test")}},
        {"tls", {"tls.test", 8443, QString("tls.test")}},
        {"trojan", {"2001:db8::7", 443, QString("2001:db8::7")}},
        {"trojanSni", {"t.test", 443, QString("s.test")}},
        {"trojanNone", {"t.test", 443, std::nullopt}},
        {"plain", {"p.test", 80, std::nullopt}},
        {"vmess", {"vm.test", 443, std::nullopt}},
    };
    EXPECT_EQ(XrayConfig::probeTargets(config), expected);
    // Both functions must leave out the same outbounds. QMap returns its keys sorted, so the two
    // lists can be compared directly.
    EXPECT_EQ(XrayConfig::endpoints(config).keys(), expected.keys());
}

TEST(XrayConfigProbe, TlsNameOfALink) {
    struct Case {
        const char* link;
        std::optional<QString> name;
    };
    // The first value of a repeated parameter counts, so "sni=x.test" and "security=tls" beat the
    // later ones. Parameter names are case-sensitive ("Security" is not seen), while the scheme
    // and the security value are not. Values are percent-decoded before the comparison, so "t%6Cs"
    // is "tls". A raw space makes the link unreadable and gives no name, not the fallback.
    const Case cases[] = {
        {"vless://u@h.test:443?security=reality&sni=r.test", QString("r.test")},
        {"vless://u@h.test:443?security=REALITY&sni=", QString("fallback")},
        {"vless://u@h.test:443?security=tls", QString("fallback")},
        {"vless://u@h.test:443?sni=x.test&security=tls&sni=y.test&security=none",
         QString("x.test")},
        {"vless://u@h.test:443?Security=tls", std::nullopt},
        {"vless://u@h.test:443?security=none&sni=x.test", std::nullopt},
        {"vless://u@h.test:443?security", std::nullopt},
        {"vless://u@h.test:443?security=t%6Cs&sni=%78.test", QString("x.test")},
        {"TROJAN://pw@t.test:443", QString("fallback")},
        {"trojan://pw@t.test:443?security=", QString("fallback")},
        {"trojan://pw@t.test:443?security=NONE", std::nullopt},
        {"vmess://eyJhZGQiOiJ4In0=", std::nullopt},
        {"vless://u@h.test:443?security=tls&sni=a b", std::nullopt},
        {"vless://u@h test:443?security=tls", std::nullopt},
    };
    // The second argument is returned when TLS is on and the sni is missing or empty. An empty sni
    // in a link thus acts differently from an empty serverName in the JSON, which gives no name.
    for (const Case& c : cases)
        EXPECT_EQ(XrayConfig::tlsName(QString::fromUtf8(c.link), "fallback"), c.name) << c.link;
}
