#include "TestSupport.h"

#include "core/ForeignConfig.h"
#include "document/CoreOutbounds.h"
#include "document/LinkOutbound.h"
#include "links/ShareKey.h"

#include <QJsonArray>

namespace vesk::tunnel {
namespace {

using namespace Qt::StringLiterals;

struct Case {
    const char* what;
    const char* link;
    const char* outbound;  // the exact outbound, tagged "T"
};

QJsonObject parsed(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// One link per scheme × transport × security, each with the outbound the core
// must get.
const Case cases[] = {
    {"vless raw reality vision",
     "vless://uuid-1@example.com:443?type=tcp&security=reality&sni=www.example.org&fp=chrome"
     "&pbk=PUBKEY&sid=ab12&spx=%2Fstart&flow=xtls-rprx-vision#Name",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"example.com","port":443,
             "users":[{"id":"uuid-1","encryption":"none","flow":"xtls-rprx-vision"}]}]},
         "streamSettings":{"network":"raw","security":"reality",
             "realitySettings":{"serverName":"www.example.org","fingerprint":"chrome",
                 "publicKey":"PUBKEY","shortId":"ab12","spiderX":"/start"}}})"},
    {"vless ws tls with alpn",
     "vless://uuid-2@ws.example.com:8443?type=ws&security=tls&path=%2Fws%3Fed%3D2048"
     "&host=cdn.example.com&sni=cdn.example.com&alpn=h2,http/1.1&fp=firefox",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"ws.example.com","port":8443,
             "users":[{"id":"uuid-2","encryption":"none"}]}]},
         "streamSettings":{"network":"ws","security":"tls",
             "wsSettings":{"path":"/ws?ed=2048","host":"cdn.example.com"},
             "tlsSettings":{"serverName":"cdn.example.com","alpn":["h2","http/1.1"],
                 "fingerprint":"firefox"}}})"},
    {"vless grpc multi reality",
     "vless://uuid-3@g.example.com:443?type=grpc&serviceName=svc&mode=multi&authority=a.example"
     "&security=reality&pbk=K3&sni=s.example",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"g.example.com","port":443,
             "users":[{"id":"uuid-3","encryption":"none"}]}]},
         "streamSettings":{"network":"grpc","security":"reality",
             "grpcSettings":{"serviceName":"svc","multiMode":true,"authority":"a.example"},
             "realitySettings":{"serverName":"s.example","publicKey":"K3"}}})"},
    {"vless gun without service name", "vless://uuid-4@g.example.com:443?type=gun",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"g.example.com","port":443,
             "users":[{"id":"uuid-4","encryption":"none"}]}]},
         "streamSettings":{"network":"grpc","security":"none","grpcSettings":{"serviceName":""}}})"},
    {"vless xhttp tls with extra",
     "vless://uuid-5@x.example.com:443?type=xhttp&path=%2Fx&host=x.example.com&mode=packet-up"
     "&extra=%7B%22xPaddingBytes%22%3A%22100-1000%22%7D&security=tls&sni=x.example.com",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"x.example.com","port":443,
             "users":[{"id":"uuid-5","encryption":"none"}]}]},
         "streamSettings":{"network":"xhttp","security":"tls",
             "xhttpSettings":{"path":"/x","host":"x.example.com","mode":"packet-up",
                 "extra":{"xPaddingBytes":"100-1000"}},
             "tlsSettings":{"serverName":"x.example.com"}}})"},
    {"vless splithttp is xhttp", "vless://uuid-6@x.example.com:80?type=splithttp&path=%2Fs",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"x.example.com","port":80,
             "users":[{"id":"uuid-6","encryption":"none"}]}]},
         "streamSettings":{"network":"xhttp","security":"none","xhttpSettings":{"path":"/s"}}})"},
    {"vless httpupgrade",
     "vless://uuid-7@u.example.com:80?type=httpupgrade&path=%2Fu&host=u.example.com",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"u.example.com","port":80,
             "users":[{"id":"uuid-7","encryption":"none"}]}]},
         "streamSettings":{"network":"httpupgrade","security":"none",
             "httpupgradeSettings":{"path":"/u","host":"u.example.com"}}})"},
    {"vless raw with the http header",
     "vless://uuid-8@h.example.com:80?type=tcp&headerType=http&path=%2Fa,%2Fb&host=x.com,y.com",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"h.example.com","port":80,
             "users":[{"id":"uuid-8","encryption":"none"}]}]},
         "streamSettings":{"network":"raw","security":"none",
             "rawSettings":{"header":{"type":"http","request":{"path":["/a","/b"],
                 "headers":{"Host":["x.com","y.com"]}}}}}})"},
    {"vless mkcp", "vless://uuid-9@k.example.com:9000?type=kcp&headerType=wechat-video&seed=S",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"k.example.com","port":9000,
             "users":[{"id":"uuid-9","encryption":"none"}]}]},
         "streamSettings":{"network":"kcp","security":"none",
             "kcpSettings":{"header":{"type":"wechat-video"},"seed":"S"}}})"},
    {"vless on an IPv6 address", "vless://uuid-10@[2001:db8::1]:443?security=tls&sni=six.example",
     R"({"protocol":"vless","tag":"T",
         "settings":{"vnext":[{"address":"2001:db8::1","port":443,
             "users":[{"id":"uuid-10","encryption":"none"}]}]},
         "streamSettings":{"network":"raw","security":"tls",
             "tlsSettings":{"serverName":"six.example"}}})"},
    {"vmess URL form over ws and tls",
     "vmess://uuid-v1@v.example.com:10086?type=ws&encryption=aes-128-gcm&security=tls&path=%2Fv"
     "&host=v.example.com&sni=v.example.com",
     R"({"protocol":"vmess","tag":"T",
         "settings":{"vnext":[{"address":"v.example.com","port":10086,
             "users":[{"id":"uuid-v1","security":"aes-128-gcm"}]}]},
         "streamSettings":{"network":"ws","security":"tls",
             "wsSettings":{"path":"/v","host":"v.example.com"},
             "tlsSettings":{"serverName":"v.example.com"}}})"},
    {"vmess JSON body over grpc",
     "vmess://eyJhZGQiOiJ2bS5leGFtcGxlLmNvbSIsInBvcnQiOjQ0MywiaWQiOiJ1dWlkLXYiLCJuZXQiOiJncnBj"
     "IiwicGF0aCI6ImciLCJ0bHMiOiJ0bHMiLCJzbmkiOiJ2bS5leGFtcGxlLmNvbSIsInBzIjoiVk0ifQ==",
     R"({"protocol":"vmess","tag":"T",
         "settings":{"vnext":[{"address":"vm.example.com","port":443,
             "users":[{"id":"uuid-v","security":"auto"}]}]},
         "streamSettings":{"network":"grpc","security":"tls","grpcSettings":{"serviceName":"g"},
             "tlsSettings":{"serverName":"vm.example.com"}}})"},
    {"vmess JSON body over mkcp carries its seed",
     "vmess://eyJhZGQiOiJrbS5leGFtcGxlLmNvbSIsInBvcnQiOiI5MDAwIiwiaWQiOiJ1dWlkLWsiLCJuZXQiOiJt"
     "a2NwIiwidHlwZSI6ImR0bHMiLCJwYXRoIjoiczMzZCJ9",
     R"({"protocol":"vmess","tag":"T",
         "settings":{"vnext":[{"address":"km.example.com","port":9000,
             "users":[{"id":"uuid-k","security":"auto"}]}]},
         "streamSettings":{"network":"kcp","security":"none",
             "kcpSettings":{"header":{"type":"dtls"},"seed":"s33d"}}})"},
    {"trojan uses tls without security",
     "trojan://pass%40word@t.example.com:443?sni=t.example.com#T",
     R"({"protocol":"trojan","tag":"T",
         "settings":{"servers":[{"address":"t.example.com","port":443,"password":"pass@word"}]},
         "streamSettings":{"network":"raw","security":"tls",
             "tlsSettings":{"serverName":"t.example.com"}}})"},
    {"trojan with security none", "trojan://secret@t.example.com:80?security=none",
     R"({"protocol":"trojan","tag":"T",
         "settings":{"servers":[{"address":"t.example.com","port":80,"password":"secret"}]},
         "streamSettings":{"network":"raw","security":"none"}})"},
    {"shadowsocks with Base64 credentials",
     "ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpzZWNyZXQ=@ss.example.com:8388#SS",
     R"({"protocol":"shadowsocks","tag":"T",
         "settings":{"servers":[{"address":"ss.example.com","port":8388,
             "method":"chacha20-ietf-poly1305","password":"secret"}]},
         "streamSettings":{"network":"raw","security":"none"}})"},
    {"shadowsocks with credentials in clear", "ss://AES-256-GCM:pa%3Ass@ss.example.com:8388",
     R"({"protocol":"shadowsocks","tag":"T",
         "settings":{"servers":[{"address":"ss.example.com","port":8388,
             "method":"aes-256-gcm","password":"pa:ss"}]},
         "streamSettings":{"network":"raw","security":"none"}})"},
    {"shadowsocks in the older all-Base64 form",
     "ss://YWVzLTEyOC1nY206cHdAb2xkLmV4YW1wbGUuY29tOjgzODg=",
     R"({"protocol":"shadowsocks","tag":"T",
         "settings":{"servers":[{"address":"old.example.com","port":8388,
             "method":"aes-128-gcm","password":"pw"}]},
         "streamSettings":{"network":"raw","security":"none"}})"},
    {"shadowsocks 2022",
     "ss://2022-blake3-aes-128-gcm:a2V5a2V5a2V5a2V5a2V5:dXNlcnVzZXI=@s22.example.com:443",
     R"({"protocol":"shadowsocks","tag":"T",
         "settings":{"servers":[{"address":"s22.example.com","port":443,
             "method":"2022-blake3-aes-128-gcm","password":"a2V5a2V5a2V5a2V5a2V5:dXNlcnVzZXI="}]},
         "streamSettings":{"network":"raw","security":"none"}})"},
    {"socks5 with user and password", "socks5://user:p%40ss@s.example.com:1080",
     R"({"protocol":"socks","tag":"T",
         "settings":{"servers":[{"address":"s.example.com","port":1080,
             "users":[{"user":"user","pass":"p@ss"}]}]},
         "streamSettings":{"network":"raw","security":"none"}})"},
    {"socks without credentials", "socks://s.example.com:1080",
     R"({"protocol":"socks","tag":"T",
         "settings":{"servers":[{"address":"s.example.com","port":1080}]},
         "streamSettings":{"network":"raw","security":"none"}})"},
};

class LinkOutboundTable : public ::testing::TestWithParam<Case> {};

TEST_P(LinkOutboundTable, GivesTheExactOutbound) {
    const Case& c = GetParam();
    const auto made = LinkOutbound::outbound(u"T"_s, QString::fromUtf8(c.link));
    ASSERT_TRUE(made.has_value()) << made.error().errorDescription().toStdString();
    EXPECT_EQ(*made, parsed(c.outbound));
}

// ShareKey → placeholder (ForeignConfig) → outbound keeps every field: the
// resolved configuration holds, under the key's id, the outbound the link
// itself gives.
TEST_P(LinkOutboundTable, SurvivesThePlaceholderRoundTrip) {
    const Case& c = GetParam();
    const auto key = quelt::ShareKey::fromParsing(QString::fromUtf8(c.link));
    ASSERT_TRUE(key.has_value());
    const auto resolved = CoreOutbounds::resolve(quelt::ForeignConfig::build({*key}));
    ASSERT_TRUE(resolved.has_value()) << resolved.error().errorDescription().toStdString();

    QJsonObject expected = parsed(c.outbound);
    expected.insert(u"tag"_s, key->id);
    const QJsonArray outbounds =
        QJsonDocument::fromJson(resolved->toUtf8()).object().value(u"outbounds").toArray();
    ASSERT_EQ(outbounds.size(), 4);
    EXPECT_EQ(outbounds.at(3).toObject(), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, LinkOutboundTable, ::testing::ValuesIn(cases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST(LinkOutbound, RefusesWhatTheCoreCannotCarryAndNamesTheKey) {
    using Kind = ResolveFailure::Kind;
    const struct {
        const char* link;
        ResolveFailure expected;
    } refused[] = {
        {"vless://u@h.example:443?type=quic", {Kind::unreadableLink, u"Дом"_s}},
        {"vless://u@h.example:443?type=h2", {Kind::unreadableLink, u"Дом"_s}},
        {"hysteria2://pw@h.example:443", {Kind::unreadableLink, u"Дом"_s}},
        {"not a link", {Kind::unreadableLink, u"Дом"_s}},
        {"vless://u@h.example:443?type=meek", {Kind::transport, u"Дом"_s, u"meek"_s}},
        {"vless://u@h.example:443?type=tcp&headerType=srtp",
         {Kind::transport, u"Дом"_s, u"raw · srtp"_s}},
        {"vless://u@h.example:443?security=xtls", {Kind::security, u"Дом"_s, u"xtls"_s}},
        {"vless://u@h.example:443?type=xhttp&extra=%5B1%5D", {Kind::extra, u"Дом"_s}},
        // The core would read these otherwise than the service, or they open
        // what the core may not.
        {"vless://u@h.example:443?type=xhttp&extra=%7B%22%C5%BFockopt%22%3A%7B%7D%7D",
         {Kind::refusedExtra, u"Дом"_s, u"в ключе имя поля не латиницей: «extra.ſockopt»"_s}},
        {"vless://u@h.example:443?type=xhttp&extra=%7B%22a%22%3A1%2C%22A%22%3A2%7D",
         {Kind::refusedExtra, u"Дом"_s, u"в ключе поле «extra.A» повторяется"_s}},
        {"vless://u@h.example:443?type=xhttp&extra="
         "%7B%22downloadSettings%22%3A%7B%22Sockopt%22%3A%7B%7D%7D%7D",
         {Kind::refusedExtra, u"Дом"_s,
          u"в ключе поле «extra.downloadSettings.Sockopt» написано иначе, чем «sockopt»"_s}},
        {"vless://u@h.example:443?type=xhttp&extra="
         "%7B%22downloadSettings%22%3A%7B%22sockopt%22%3A%7B%22interface%22%3A%22eth0%22%7D%7D%7D",
         {Kind::refusedExtra, u"Дом"_s,
          u"в ключе запрещено «extra.downloadSettings.sockopt.interface»: параметр сокета"_s}},
        {"vless://u@h.example:443?type=xhttp&extra="
         "%7B%22downloadSettings%22%3A%7B%22sockopt%22%3A%7B%22mark%22%3A255%7D%7D%7D",
         {Kind::refusedExtra, u"Дом"_s,
          u"в ключе запрещено «extra.downloadSettings.sockopt.mark»: метка сокета"_s}},
        {"vless://u@h.example:443?type=xhttp&extra=%7B%22reverse%22%3A%7B%7D%7D",
         {Kind::refusedExtra, u"Дом"_s,
          u"в ключе запрещено «extra.reverse»: обратный вход с сервера в эту машину"_s}},
        {"vless://u@h.example:443?type=xhttp&extra=%7B%22knob%22%3A1%7D",
         {Kind::refusedExtra, u"Дом"_s, u"в ключе неизвестное поле «extra.knob»"_s}},
        {"vless://u@h.example:443?type=xhttp&extra="
         "%7B%22downloadSettings%22%3A%7B%22address%22%3A%22%2Frun%2Fx.sock%22%7D%7D",
         {Kind::refusedExtra, u"Дом"_s,
          u"в ключе запрещён адрес «/run/x.sock» («extra.downloadSettings.address»)"_s}},
        // A link's server on this machine.
        {"vless://u@127.1:443",
         {Kind::refusedExtra, u"Дом"_s, u"в ключе запрещён локальный адрес «127.1»"_s}},
        {"trojan://pw@[::1]:443",
         {Kind::refusedExtra, u"Дом"_s, u"в ключе запрещён локальный адрес «::1»"_s}},
        {"socks://dXNlcg@h.example:1080", {Kind::credentials, u"Дом"_s}},
        {"vless://%ZZ@h.example:443", {Kind::unreadableLink, u"Дом"_s}},
    };
    for (const auto& r : refused) {
        const auto made =
            LinkOutbound::outbound(u"k-aaaaaaaaaaaa"_s, QString::fromUtf8(r.link), u"Дом"_s);
        ASSERT_FALSE(made.has_value()) << r.link;
        EXPECT_EQ(made.error(), r.expected) << r.link;
        // A sentence that names the key as the panel shows it, never by its id.
        const QString text = made.error().errorDescription();
        EXPECT_TRUE(text.startsWith(u"Вход «Дом»: "_s)) << r.link;
        EXPECT_TRUE(text.endsWith(u'.')) << r.link;
        EXPECT_FALSE(text.contains(u"k-aaaaaaaaaaaa"_s)) << r.link;
    }
}

TEST(LinkOutbound, ALinkAskingToSkipTheCertificateCheckStillVerifiesIt) {
    // Many links carry the ask by habit: they are taken, and the entrance's
    // certificate is checked all the same.
    const struct {
        const char* link;
        QJsonObject tls;
    } cases[] = {
        {"vless://u@h.example:443?security=tls&sni=h.example&allowInsecure=1",
         {{u"serverName"_s, u"h.example"_s}}},
        {"vless://u@h.example:443?security=tls&allowInsecure=true&fp=chrome",
         {{u"fingerprint"_s, u"chrome"_s}}},
        {"trojan://pw@h.example:443?insecure=1&sni=t.example", {{u"serverName"_s, u"t.example"_s}}},
    };
    for (const auto& c : cases) {
        const QString link = QString::fromUtf8(c.link);
        const auto parsed = quelt::ShareKey::parse(link);
        ASSERT_TRUE(parsed.has_value()) << c.link;
        EXPECT_TRUE(parsed->asksToSkipCertificateCheck()) << c.link;
        const auto made = LinkOutbound::outbound(u"T"_s, link);
        ASSERT_TRUE(made.has_value()) << c.link;
        const QJsonObject stream = made->value(u"streamSettings").toObject();
        EXPECT_EQ(stream.value(u"security"), u"tls"_s) << c.link;
        EXPECT_EQ(stream.value(u"tlsSettings").toObject(), c.tls) << c.link;
    }
    for (const char* link : {"vless://u@h.example:443?security=tls&allowInsecure=0",
                             "vless://u@h.example:443?security=tls"})
        EXPECT_FALSE(quelt::ShareKey::parse(QString::fromUtf8(link))->asksToSkipCertificateCheck())
            << link;
}

TEST(LinkOutbound, NamesAKeyWithoutANameByItsLinksOwnName) {
    const auto made = LinkOutbound::outbound(u"k-aaaaaaaaaaaa"_s, u"vless://u@localhost:443"_s);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().errorDescription(),
              u"Вход «localhost:443»: в ключе запрещён локальный адрес «localhost»."_s);
}

TEST(LinkOutbound, RefusesAServerAtTheMachinesOwnAddress) {
    const LocalAddress::Names names =
        LocalAddress::Names::ofMachine([] { return QStringList{u"192.168.1.23"_s}; });
    const auto made = LinkOutbound::outbound(u"k-aaaaaaaaaaaa"_s, u"vless://u@192.168.1.23:443"_s,
                                             u"Офис"_s, names);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().errorDescription(),
              u"Вход «Офис»: в ключе запрещён локальный адрес «192.168.1.23»: это адрес этой "
              u"машины."_s);
    // Another machine on the same network may be the user's own proxy.
    EXPECT_TRUE(LinkOutbound::outbound(u"k"_s, u"vless://u@192.168.1.24:443"_s, u"Офис"_s, names));
}

}  // namespace
}  // namespace vesk::tunnel
