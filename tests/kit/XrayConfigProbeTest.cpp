// Where each entrance of a configuration answers, and the TLS name to show it.
#include "XrayConfig.h"

#include "TestSupport.h"

using namespace quelt;
using Target = XrayConfig::ProbeTarget;
using Endpoint = XrayConfig::Endpoint;

namespace {

// Pastes the text in unescaped, so it must be valid JSON by itself.
QString withOutbounds(const char* outbounds) {
    return QStringLiteral("{\"outbounds\": ") + QString::fromUtf8(outbounds) + u'}';
}

}  // namespace

// An endpoint needs a tag, an address and a numeric port, all taken from the outbound's settings.
TEST(XrayConfigProbe, EndpointsFromVnextOrSettings) {
    // Only the first vnext entry counts, so "v" never yields second.test. In "fallback" that
    // entry's port is a string, so the address and port directly in the settings are used; "none"
    // has no such pair to fall back on and drops out.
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
    // Ports are cut to whole numbers, 8443.9 to 8443, and 1e300 is held at the largest int. The
    // address keeps its case.
    const QMap<QString, Endpoint> expected{
        {"v", {"V.test", 443}},
        {"t", {"t.test", 8443}},
        {"fallback", {"s.test", 80}},
        {"big", {"b.test", std::numeric_limits<int>::max()}},
    };
    // Comparing whole maps also fails on a tag that should have been left out, such as "servers"
    // or "nosettings".
    EXPECT_EQ(XrayConfig::endpoints(config), expected);
}

// Only "tls", in any letter case, and "reality" give a TLS name, each from its own settings block;
// "none" and "xtls" give none even if a serverName is written.
TEST(XrayConfigProbe, TlsNamesFromStreamSettings) {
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
    // A missing name, or one that is not a string, falls back to the address, as for "tls" and
    // "realityNoName". A name written as an empty string does not: "emptyName" gets nullopt.
    // "direct" has no address and so no target, whatever its security says.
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

// The later outbound replaces the earlier one whole; nothing is merged.
TEST(XrayConfigProbe, TheLaterOutboundOfATagWins) {
    const QString config = withOutbounds(R"([
        {"tag": "x", "settings": {"address": "first.test", "port": 1}, "streamSettings": {"security": "tls"}},
        {"tag": "x", "settings": {"address": "second.test", "port": 2}}
    ])");
    EXPECT_EQ(XrayConfig::endpoints(config), (QMap<QString, Endpoint>{{"x", {"second.test", 2}}}));
    // The first "x" used TLS and the second does not, so a leftover first.test as the TLS name
    // would show up here.
    EXPECT_EQ(XrayConfig::probeTargets(config),
              (QMap<QString, Target>{{"x", {"second.test", 2, std::nullopt}}}));
}

// The single number 1 in the list voids all of it, including the well-formed "x" before it.
TEST(XrayConfigProbe, OutboundsThatAreNotAllObjectsGiveNothing) {
    const QString config = withOutbounds(R"([{"tag": "x", "settings": {"address": "a", "port": 1}}, 1])");
    EXPECT_TRUE(XrayConfig::endpoints(config).isEmpty());
    EXPECT_TRUE(XrayConfig::probeTargets(config).isEmpty());
}
