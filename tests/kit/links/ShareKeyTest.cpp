#include "TestSupport.h"

#include "base/Base64Text.h"
#include "base/UrlParts.h"
#include "links/ShareKey.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <random>

using namespace Qt::StringLiterals;
using quelt::ShareKey;
using Kind = ShareKey::Kind;
using Failure = ShareKey::Failure;

namespace {

const QString uuid = u"b831381d-6324-4d53-ad4f-8cda48b30811"_s;

QString vmessBody(const QJsonObject& body, QByteArray::Base64Options options = {}) {
    return u"vmess://"_s +
           QString::fromLatin1(
               QJsonDocument(body).toJson(QJsonDocument::Compact).toBase64(options));
}

ShareKey parsed(const QString& text) {
    auto key = ShareKey::fromParsing(text);
    EXPECT_TRUE(key) << text.toStdString() << ": "
                     << (key ? "" : key.error().errorDescription().toStdString());
    return key.value_or(ShareKey{});
}

std::optional<Failure> failureOf(const QString& text) {
    const auto key = ShareKey::fromParsing(text);
    if (key) return std::nullopt;
    return key.error();
}

TEST(ShareKey, ReadsEachSchemeIntoAnExactKey) {
    const ShareKey expected[] = {
        {u"k-ba6096dcb8d7"_s, Kind::vless, u"Франкфурт 🇩🇪"_s, u"Edge.Example.test"_s, 443,
         u"VLESS · WS · TLS"_s,
         u"vless://0f1e2d3c-aaaa-bbbb-cccc-1234567890ab@Edge.Example.test:443?type=ws&security=tls&path=%2Fws&sni=edge.test"_s},
        {u"k-75825a69b763"_s, Kind::trojan, u"2001:db8::7:8443"_s, u"2001:db8::7"_s, 8443,
         u"Trojan · TLS"_s, u"trojan://secret@[2001:db8::7]:8443"_s},
        {u"k-78346f160a32"_s, Kind::shadowsocks, u"SS"_s, u"ss.test"_s, 8388, u"Shadowsocks"_s,
         u"ss://YWVzLTI1Ni1nY206cGEgc3M=@ss.test:8388"_s},
        {u"k-a110ec5cffd6"_s, Kind::shadowsocks, u"Old"_s, u"1.2.3.4"_s, 8388, u"Shadowsocks"_s,
         u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwdw@1.2.3.4:8388?tag=x"_s},
        {u"k-493b3abdf310"_s, Kind::socks, u"S"_s, u"socks.test"_s, 1080, u"SOCKS"_s,
         u"socks://dXNlcjpwYXNz@socks.test:1080"_s},
        {u"k-fde5f5d89f85"_s, Kind::vmess, u"Amsterdam"_s, u"vm.test"_s, 443, u"VMess · WS · TLS"_s,
         u"vmess://b831381d-6324-4d53-ad4f-8cda48b30811@vm.test:443?type=ws&encryption=auto&security=tls&path=/ray&host=cdn.test&sni=vm.test"_s},
    };
    const QString texts[] = {
        u"  vless://0f1e2d3c-aaaa-bbbb-cccc-1234567890ab@Edge.Example.test:443?type=ws&security=tls&path=%2Fws&sni=edge.test#%D0%A4%D1%80%D0%B0%D0%BD%D0%BA%D1%84%D1%83%D1%80%D1%82%20%F0%9F%87%A9%F0%9F%87%AA\n"_s,
        u"TROJAN://secret@[2001:db8::7]:8443#%20"_s,
        u"ss://YWVzLTI1Ni1nY206cGEgc3M=@ss.test:8388#SS"_s,
        u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwd0AxLjIuMy40OjgzODg=?tag=x#Old"_s,
        u"SOCKS5://user:pass@socks.test:1080#S"_s,
        u"vmess://eyJ2IjoiMiIsInBzIjoiQW1zdGVyZGFtIiwiYWRkIjoidm0udGVzdCIsInBvcnQiOiI0NDMiLCJpZCI6ImI4MzEzODFkLTYzMjQtNGQ1My1hZDRmLThjZGE0OGIzMDgxMSIsImFpZCI6IjAiLCJuZXQiOiJ3cyIsInR5cGUiOiJub25lIiwiaG9zdCI6ImNkbi50ZXN0IiwicGF0aCI6Ii9yYXkiLCJ0bHMiOiJ0bHMiLCJzbmkiOiJ2bS50ZXN0In0="_s,
    };
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(parsed(texts[i]), expected[i]) << i;
}

TEST(ShareKey, ShareTextReadsBackIntoTheSameKey) {
    const QString texts[] = {
        u"vless://u@Host.test:443?type=grpc&serviceName=x#Name with # and %41"_s,
        u"trojan://pw@[::1]:443?sni=a#50%25"_s,
        u"ss://YWVzLTEyOC1nY206cHc@ss.test:1#Ночь (резерв)"_s,
        u"ss://YWVzLTEyOC1nY206cHdAaDo4Mzg4#old"_s,
        u"socks5://a:b@s.test:1080#x?y/z"_s,
        u"socks://s.test:1080"_s,
        vmessBody({{u"add"_s, u"v.test"_s},
                   {u"port"_s, 8443},
                   {u"id"_s, uuid},
                   {u"ps"_s, u"Имя #1 100%"_s},
                   {u"net"_s, u"grpc"_s}}),
        u"vmess://"_s + uuid + u"@v.test:443?type=tcp#URL form"_s,
        u"vless://u@h.test:443/a b?type=ws#spaces in path"_s,
    };
    for (const auto& text : texts) {
        const ShareKey key = parsed(text);
        const ShareKey again = parsed(key.shareText());
        EXPECT_EQ(again, key) << text.toStdString() << " -> " << key.shareText().toStdString();
    }
}

TEST(ShareKey, RefusalsCarryTheirReason) {
    const std::pair<QString, Failure> cases[] = {
        {u"just words"_s, Failure::notAKey()},
        {u"shadowsocks://YWVzLTEyOC1nY206cHc@h.test:1"_s, Failure::notAKey()},
        {u"vless:/u@h.test:1"_s, Failure::notAKey()},
        {u"SSR://abc"_s, Failure::unsupported(u"ssr"_s)},
        {u"Hysteria2://pw@h.test:443"_s, Failure::unsupported(u"hysteria2"_s)},
        {u"naive+https://u:p@h.test:443"_s, Failure::unsupported(u"naive+https"_s)},
        {u"vless://u@h.test:443?type=h2"_s, Failure::unsupported(u"VLESS · h2"_s)},
        {u"vless://u@h.test:443?type=HTTP"_s, Failure::unsupported(u"VLESS · http"_s)},
        {u"trojan://pw@h.test:443?type=quic"_s, Failure::unsupported(u"Trojan · quic"_s)},
        {u"vless://u@h.test:443/a|b"_s, Failure::notAKey()},
        {u"vless://u@h.test:44x"_s, Failure::notAKey()},
        {u"trojan://@h.test:443"_s, Failure::incomplete()},
        {u"trojan://h.test:443"_s, Failure::incomplete()},
        {u"vless://u@h.test"_s, Failure::incomplete()},
        {u"vless://u@h.test:"_s, Failure::incomplete()},
        {u"vless://u@h.test:0"_s, Failure::incomplete()},
        {u"vless://u@h.test:65536"_s, Failure::incomplete()},
        {u"vless://u@h.test:99999999999999999999"_s, Failure::incomplete()},
        {u"vless://u@:443"_s, Failure::incomplete()},
        {u"vless://u@[]:443"_s, Failure::notAKey()},
        {u"vless://u@h.test:443?security=reality"_s, Failure::incomplete()},
        {u"vless://u@h.test:443?security=reality&pbk="_s, Failure::incomplete()},
        {u"ss://YWVzLTI1Ni1nY206@h.test:1"_s, Failure::incomplete()},  // empty password
        {u"ss://aes-256-gcm@h.test:1"_s, Failure::incomplete()},       // no ":" after decoding
        {u"ss://***@h.test:1"_s, Failure::incomplete()},               // not Base64
        {u"ss://cmM0LW1kNTpwdw@h.test:1"_s, Failure::unsupported(u"Shadowsocks · rc4-md5"_s)},
        {u"ss://RC4-MD5:pw@h.test:1"_s, Failure::unsupported(u"Shadowsocks · rc4-md5"_s)},
        {u"ss://YWVzLTEyOC1nY206cHc@h.test:1?plugin=obfs-local"_s, Failure::plugin()},
        {u"ss://bm8tYXQtc2lnbg"_s, Failure::incomplete()},  // old form without "@"
        {u"ss://!!!"_s, Failure::incomplete()},
        {u"vmess://"_s, Failure::incomplete()},
    };
    for (const auto& [text, failure] : cases)
        EXPECT_EQ(failureOf(text), failure) << text.toStdString();
}

TEST(ShareKey, EachKnownButUnsupportedSchemeIsRefusedWithItsName) {
    const QString schemes[] = {u"hysteria2"_s, u"hy2"_s,     u"hysteria"_s, u"tuic"_s,
                               u"wireguard"_s, u"wg"_s,      u"anytls"_s,   u"naive+https"_s,
                               u"ssr"_s,       u"juicity"_s, u"mieru"_s};
    EXPECT_EQ(ShareKey::knownButUnsupported(),
              QSet<QString>(std::begin(schemes), std::end(schemes)));
    for (const QString& scheme : schemes) {
        EXPECT_EQ(failureOf(scheme + u"://pw@h.test:443#n"_s), Failure::unsupported(scheme))
            << scheme.toStdString();
        EXPECT_EQ(failureOf(scheme.toUpper() + u"://pw@h.test:443"_s), Failure::unsupported(scheme))
            << scheme.toStdString();
    }
}

TEST(ShareKey, FailureDescriptionsAreTheUsersTexts) {
    EXPECT_EQ(Failure::unsupported(u"ssr"_s).errorDescription(),
              u"Ключи вида ssr приложение пока не понимает."_s);
    EXPECT_EQ(Failure::notAKey().errorDescription(), u"Это не похоже на ключ."_s);
    EXPECT_EQ(Failure::incomplete().errorDescription(),
              u"В ключе не хватает сервера, порта или пароля."_s);
    EXPECT_EQ(Failure::plugin().errorDescription(),
              u"Ключи Shadowsocks с плагином приложение не понимает."_s);
}

TEST(ShareKey, NamesComeFromTheFragmentOrTheServer) {
    const std::pair<QString, QString> cases[] = {
        {u"vless://u@h.test:443#%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"_s, u"Москва"_s},
        {u"vless://u@h.test:443#50%zz"_s, u"50%zz"_s},  // a broken escape stays as written
        {u"vless://u@h.test:443#%C3"_s, u"%C3"_s},      // so does a cut UTF-8 sequence
        {u"vless://u@h.test:443#  "_s, u"h.test:443"_s},
        {u"vless://u@h.test:443#"_s, u"h.test:443"_s},
        {u"vless://u@h.test:443"_s, u"h.test:443"_s},
        {u"vless://u@h.test:443# a b \t"_s, u"a b"_s},
        {u"vless://u@[fe80::1]:443"_s, u"fe80::1:443"_s},
        {u"vless://u@h.test:443#a#b"_s, u"a#b"_s},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(parsed(text).name, name) << text.toStdString();
}

TEST(ShareKey, SchemesAreReadInAnyCaseAndWrittenInTheirOwn) {
    EXPECT_EQ(parsed(u"VlEsS://u@h.test:1"_s).link, u"vless://u@h.test:1"_s);
    EXPECT_EQ(parsed(u"Socks5://h.test:1"_s).link, u"socks://h.test:1"_s);
    EXPECT_EQ(parsed(u"Socks5://h.test:1"_s).kind, Kind::socks);
    EXPECT_EQ(parsed(u"SS://YWVzLTEyOC1nY206cHc@h.test:1"_s).link,
              u"ss://YWVzLTEyOC1nY206cHc@h.test:1"_s);
}

TEST(ShareKey, TheFirstOfARepeatedQueryItemCounts) {
    EXPECT_EQ(parsed(u"vless://u@h.test:1?type=ws&type=h2"_s).detail, u"VLESS · WS"_s);
    EXPECT_EQ(failureOf(u"vless://u@h.test:1?type=h2&type=ws"_s),
              Failure::unsupported(u"VLESS · h2"_s));
    EXPECT_EQ(parsed(u"vless://u@h.test:1?Type=h2"_s).detail, u"VLESS"_s)
        << "item names are matched exactly";
}

TEST(ShareKey, DetailNamesTransportAndSecurity) {
    const std::pair<QString, QString> cases[] = {
        {u"trojan://pw@h.test:1"_s, u"Trojan · TLS"_s},
        {u"trojan://pw@h.test:1?security=none&type=ws"_s, u"Trojan · WS · TLS"_s},
        {u"vless://u@h.test:1?type=ws&security=tls"_s, u"VLESS · WS · TLS"_s},
        {u"vless://u@h.test:1?type=tcp"_s, u"VLESS"_s},
        {u"vless://u@h.test:1?type=websocket"_s, u"VLESS · WS"_s},
        {u"vless://u@h.test:1?type=GUN&security=REALITY&pbk=k"_s, u"VLESS · gRPC · REALITY"_s},
        {u"vless://u@h.test:1?type=splithttp"_s, u"VLESS · XHTTP"_s},
        {u"vless://u@h.test:1?type=xhttp"_s, u"VLESS · XHTTP"_s},
        {u"vless://u@h.test:1?type=httpupgrade"_s, u"VLESS · HTTPUpgrade"_s},
        {u"vless://u@h.test:1?type=mkcp"_s, u"VLESS · mKCP"_s},
        {u"vless://u@h.test:1?type=kcp&security=none"_s, u"VLESS · mKCP"_s},
        {u"socks://h.test:1?security=tls"_s, u"SOCKS · TLS"_s},
    };
    for (const auto& [text, detail] : cases)
        EXPECT_EQ(parsed(text).detail, detail) << text.toStdString();
}

TEST(ShareKey, IdFollowsServerUserAndNameButNotTheRest) {
    const ShareKey a = parsed(u"vless://u@h.test:443?sni=a.test#N"_s);
    EXPECT_EQ(parsed(u"vless://u@h.test:443/other?sni=b.test#N"_s).id, a.id);
    EXPECT_EQ(parsed(u"vless://u:password@h.test:443#N"_s).id, a.id);
    EXPECT_NE(parsed(u"vless://u@h.test:443#M"_s).id, a.id);
    EXPECT_NE(parsed(u"vless://v@h.test:443#N"_s).id, a.id);
    EXPECT_NE(parsed(u"vless://u@H.test:443#N"_s).id, a.id) << "the host keeps its case";
    EXPECT_NE(parsed(u"trojan://u@h.test:443#N"_s).id, a.id);
    EXPECT_THAT(a.id.toStdString(), testing::MatchesRegex("k-[0-9a-f]{12}"));
}

// The id is the SHA-256 of "kind|host|port|user|name" in UTF-8, whatever the
// name's script and length: ASCII, two- and three-byte characters, emoji and
// lone surrogates in every order and at every offset.
TEST(ShareKey, IdsOfNamesInEveryScriptAreTheDigestOfTheirUtf8) {
    const QString pieces[] = {
        u"x"_s,      u"Node 1"_s, u"Узел"_s, u"Ω"_s,      u"é"_s,      u"\u0080"_s, u"\u07FF"_s,
        u"\u0800"_s, u"€"_s,      u"東京"_s, u"\uFFFD"_s, u"\uFFFF"_s, u"🇩🇪"_s,     u"🚀"_s,
        u"\xD83D"_s, u"\xDE80"_s, u"|"_s,    u"."_s,      u"\u007F"_s,
    };
    std::mt19937 random(89);
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    const auto idOf = [](const QString& name) {
        const QByteArray digest = QCryptographicHash::hash(
            (u"vless|h.test|443|u|"_s + name).toUtf8(), QCryptographicHash::Sha256);
        return u"k-"_s + QString::fromLatin1(digest.first(6).toHex());
    };
    for (int round = 0; round < 2000; ++round) {
        QString name = u"n"_s;
        for (int i = length(random); i > 0; --i) name += pieces[piece(random)];
        name += u'n';
        const ShareKey key = parsed(u"vless://u@h.test:443#"_s + name);
        ASSERT_EQ(key.name, name);
        ASSERT_EQ(key.id, idOf(name)) << name.toStdString();
    }
    QString longName;
    while (longName.size() < 100'000) longName += pieces[piece(random)];
    longName = u"n"_s + longName + u"n"_s;
    EXPECT_EQ(parsed(u"vless://u@h.test:443#"_s + longName).id, idOf(longName));
}

TEST(ShareKey, ShadowsocksFormsAndMethods) {
    const ShareKey clear = parsed(u"ss://AES-256-GCM:p%40ss@h.test:8388"_s);
    EXPECT_EQ(clear.link, u"ss://AES-256-GCM:p%40ss@h.test:8388"_s);
    EXPECT_EQ(parsed(u"ss://YWVzLTEyOC1nY206cHc@h.test:1?plugin="_s).link,
              u"ss://YWVzLTEyOC1nY206cHc@h.test:1?plugin="_s);
    // The old form, with slashes around the block and a query kept.
    EXPECT_EQ(parsed(u"ss://YWVzLTEyOC1nY206cEBzc0BoLnRlc3Q6ODM4OA==/?x=1"_s).link,
              u"ss://YWVzLTEyOC1nY206cEBzcw@h.test:8388?x=1"_s);
    EXPECT_EQ(parsed(u"ss://2022-blake3-aes-256-gcm:a@h.test:1"_s).kind, Kind::shadowsocks);
}

// The old form hides the server in its Base64 block; what decodes there must
// be a host and a port, or a "#", "?" or "/" in it would rename the key, change
// its id or carry a plugin past the refusal.
TEST(ShareKey, TheOldShadowsocksBlockHoldsOnlyAHostAndAPort) {
    const auto block = [](const char* decoded) {
        return QString::fromLatin1(QByteArray(decoded).toBase64());
    };
    const char* refused[] = {
        "aes-128-gcm:pw@1.2.3.4:8#x",    "aes-128-gcm:pw@1.2.3.4:8?plugin=obfs-local",
        "aes-128-gcm:pw@1.2.3.4:8/path", "aes-128-gcm:pw@1.2.3.4:8#x?plugin=obfs-local",
        "aes-128-gcm:pw@h.test",         "aes-128-gcm:pw@h.test:",
        "aes-128-gcm:pw@:8388",          "aes-128-gcm:pw@h test:8388",
        "aes-128-gcm:pw@[::1:8388",
    };
    for (const char* decoded : refused)
        EXPECT_EQ(failureOf(u"ss://"_s + block(decoded) + u"#n"_s), Failure::incomplete())
            << decoded;

    const char* kept[] = {"aes-128-gcm:pw@1.2.3.4:8", "aes-128-gcm:p@ss@h.test:8388",
                          "aes-128-gcm:pw@[2001:db8::1]:443"};
    for (const char* decoded : kept) {
        const ShareKey key = parsed(u"ss://"_s + block(decoded) + u"#n"_s);
        EXPECT_EQ(key.name, u"n"_s) << decoded;
        EXPECT_EQ(parsed(key.shareText()), key) << decoded;
    }
    // The input the fuzz target found: one name and one id, however it is read.
    EXPECT_FALSE(ShareKey::fromParsing(u"ss://YWVzLTEyOC1nY206cHdAMS4yLjMuNDo4I3g=#n"_s));
}

TEST(ShareKey, SocksUserInformationIsWrittenInBase64) {
    EXPECT_EQ(parsed(u"socks://us%3Aer:p%40ss@h.test:1080?x=1"_s).link,
              u"socks://dXM6ZXI6cEBzcw@h.test:1080?x=1"_s);
    EXPECT_EQ(parsed(u"socks://dXNlcjpwYXNz@h.test:1080"_s).link,
              u"socks://dXNlcjpwYXNz@h.test:1080"_s);
}

TEST(ShareKey, VmessBodiesBecomeUrlFormLinks) {
    const QJsonObject base{{u"add"_s, u"v.test"_s}, {u"port"_s, u"443"_s}, {u"id"_s, uuid}};
    const auto with = [&base](std::initializer_list<std::pair<QString, QJsonValue>> more) {
        QJsonObject o = base;
        for (const auto& [k, v] : more) o.insert(k, v);
        return o;
    };
    const QString prefix = u"vmess://"_s + uuid + u"@v.test:443?"_s;
    const std::pair<QJsonObject, QString> cases[] = {
        {base, u"type=tcp&encryption=auto&security=none"_s},
        {with({{u"port"_s, 443}, {u"scy"_s, u" aes-128-gcm "_s}, {u"tls"_s, u"TLS"_s}}),
         u"type=tcp&encryption=aes-128-gcm&security=tls"_s},
        {with({{u"net"_s, u"tcp"_s},
               {u"type"_s, u"http"_s},
               {u"path"_s, u"/a b"_s},
               {u"host"_s, u"x.test"_s}}),
         u"type=tcp&encryption=auto&security=none&headerType=http&path=/a%20b&host=x.test"_s},
        {with({{u"net"_s, u"raw"_s}, {u"type"_s, u"none"_s}, {u"path"_s, u"/p"_s}}),
         u"type=raw&encryption=auto&security=none"_s},
        {with({{u"net"_s, u"grpc"_s}}), u"type=grpc&encryption=auto&security=none&serviceName="_s},
        {with({{u"net"_s, u"gun"_s},
               {u"type"_s, u"Multi"_s},
               {u"path"_s, u"svc"_s},
               {u"host"_s, u"a.test"_s}}),
         u"type=gun&encryption=auto&security=none&serviceName=svc&mode=multi&authority=a.test"_s},
        {with({{u"net"_s, u"kcp"_s}, {u"type"_s, u"wechat-video"_s}}),
         u"type=kcp&encryption=auto&security=none&headerType=wechat-video"_s},
        {with({{u"net"_s, u"mkcp"_s}, {u"type"_s, u"dtls"_s}, {u"path"_s, u"s e&d"_s}}),
         u"type=mkcp&encryption=auto&security=none&headerType=dtls&seed=s%20e%26d"_s},
        {with({{u"net"_s, u"ws"_s},
               {u"tls"_s, u"reality"_s},
               {u"pbk"_s, u"K+/="_s},
               {u"sid"_s, u"ab"_s},
               {u"sni"_s, u"s.test"_s},
               {u"alpn"_s, u"h2,http/1.1"_s},
               {u"fp"_s, u"chrome"_s}}),
         u"type=ws&encryption=auto&security=reality&sni=s.test&alpn=h2,http/1.1&fp=chrome&pbk=K%2B/%3D&sid=ab"_s},
    };
    for (const auto& [body, query] : cases) {
        const ShareKey key = parsed(vmessBody(body));
        EXPECT_EQ(key.link, prefix + query);
        EXPECT_EQ(key.name, u"v.test:443"_s);
        EXPECT_EQ(key.kind, Kind::vmess);
    }
    // The URL-safe alphabet without padding reads the same.
    EXPECT_EQ(
        parsed(vmessBody(base, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
        parsed(vmessBody(base)));
    // An IPv6 address is put in brackets; the host is read without them.
    const ShareKey v6 = parsed(vmessBody(with({{u"add"_s, u"2001:db8::1"_s}})));
    EXPECT_EQ(v6.host, u"2001:db8::1"_s);
    EXPECT_TRUE(v6.link.startsWith(u"vmess://"_s + uuid + u"@[2001:db8::1]:443?"_s));
}

TEST(ShareKey, VmessBodyNamesAndFailures) {
    const QJsonObject base{{u"add"_s, u"v.test"_s},
                           {u"port"_s, u"443"_s},
                           {u"id"_s, uuid},
                           {u"ps"_s, u" Body name "_s}};
    EXPECT_EQ(parsed(vmessBody(base)).name, u"Body name"_s);
    EXPECT_EQ(parsed(vmessBody(base) + u"#Link name"_s).name, u"Link name"_s);
    EXPECT_EQ(parsed(vmessBody(base) + u"# "_s).name, u"Body name"_s);

    const auto failing = [&base](const QString& key, const QJsonValue& value) {
        QJsonObject o = base;
        o.insert(key, value);
        return failureOf(vmessBody(o));
    };
    EXPECT_EQ(failing(u"net"_s, u"H2"_s), Failure::unsupported(u"VMess · h2"_s));
    EXPECT_EQ(failing(u"port"_s, u"abc"_s), Failure::incomplete());
    EXPECT_EQ(failing(u"port"_s, u"-5"_s), Failure::incomplete());
    EXPECT_EQ(failing(u"port"_s, 70000), Failure::incomplete());
    EXPECT_EQ(failing(u"port"_s, 443.5), Failure::incomplete());
    EXPECT_EQ(failing(u"port"_s, true), Failure::incomplete());
    EXPECT_EQ(failing(u"add"_s, u"  "_s), Failure::incomplete());
    EXPECT_EQ(failing(u"id"_s, QJsonValue()), Failure::incomplete());
    EXPECT_EQ(failing(u"tls"_s, u"reality"_s), Failure::incomplete()) << "REALITY needs pbk";
    EXPECT_EQ(parsed(vmessBody(base).replace(u"vmess://"_s, u"vmess://  "_s)).name, u"Body name"_s)
        << "white space inside the block is ignored";
}

// A VMess body is read by its named fields alone: a field that other
// clients read (a wish to skip the certificate check, in any of its forms)
// changes neither the built link nor the key's id.
TEST(ShareKey, AVmessBodysOtherFieldsChangeNeitherItsLinkNorItsId) {
    const QJsonObject base{{u"add"_s, u"v.test"_s}, {u"port"_s, u"443"_s}, {u"id"_s, uuid},
                           {u"net"_s, u"ws"_s},     {u"tls"_s, u"tls"_s},  {u"sni"_s, u"s.test"_s}};
    const QString expected =
        u"vmess://"_s + uuid + u"@v.test:443?type=ws&encryption=auto&security=tls&sni=s.test"_s;
    const struct {
        const char* what;
        QString key;
        QJsonValue value;
    } cases[] = {
        {"allowInsecure true", u"allowInsecure"_s, true},
        {"allowInsecure the number 1", u"allowInsecure"_s, 1},
        {"allowInsecure the text 1", u"allowInsecure"_s, u"1"_s},
        {"insecure the text true", u"insecure"_s, u"true"_s},
        {"skip-cert-verify", u"skip-cert-verify"_s, true},
    };
    const ShareKey plain = parsed(vmessBody(base));
    EXPECT_EQ(plain.link, expected);
    for (const auto& c : cases) {
        QJsonObject body = base;
        body.insert(c.key, c.value);
        const ShareKey key = parsed(vmessBody(body));
        EXPECT_EQ(key.link, expected) << c.what;
        EXPECT_EQ(key.id, plain.id) << c.what;
    }
}

TEST(ShareKey, VmessBodiesThatAreNoJsonObjectAreReadAsUrls) {
    // A body with "@" is a URL-form link even when it would decode.
    EXPECT_EQ(parsed(u"vmess://"_s + uuid + u"@v.test:443?type=ws#n"_s).detail, u"VMess · WS"_s);
    // Base64 of a JSON array, or of no JSON, stays the link and fails as a URL.
    EXPECT_EQ(failureOf(u"vmess://WzFd"_s), Failure::incomplete());
    EXPECT_EQ(failureOf(u"vmess://bm90IGpzb24"_s), Failure::incomplete());
}

TEST(ShareKey, PathsWithSpacesAreReadButKeptAsWritten) {
    const ShareKey key = parsed(u"vless://u@h.test:443/a b?type=ws"_s);
    EXPECT_EQ(key.link, u"vless://u@h.test:443/a b?type=ws"_s);
    EXPECT_EQ(key.detail, u"VLESS · WS"_s);
}

// What the tunnel service builds an outbound from: the same reading as the
// key's, with the parts the link was split into.
TEST(ShareKey, ParseReadsAsFromParsingAndKeepsTheParts) {
    const QString texts[] = {
        u"vless://u@Edge.test:443?type=ws&security=tls&path=%2Fws&sni=edge.test#%20Name"_s,
        u"TROJAN://secret@[2001:db8::7]:8443"_s,
        u"ss://Y2hhY2hhMjAtaWV0Zi1wb2x5MTMwNTpwd0AxLjIuMy40OjgzODg=?tag=x#Old"_s,
        u"SOCKS5://user:pass@socks.test:1080#S"_s,
        vmessBody({{u"add"_s, u"v.test"_s}, {u"port"_s, 443}, {u"id"_s, uuid}}),
        u"vless://u@h.test:443/a b?type=ws"_s,
        u"vless://u@h.test:443?security=reality"_s,
        u"ss://YWVzLTEyOC1nY206cHc@h.test:1?plugin=obfs-local"_s,
        u"trojan://pw@h.test:443?type=quic"_s,
        u"just words"_s,
    };
    for (const QString& text : texts) {
        const auto key = ShareKey::fromParsing(text);
        const auto read = ShareKey::parse(text);
        ASSERT_EQ(bool(read), bool(key)) << text.toStdString();
        if (!key) {
            EXPECT_EQ(read.error(), key.error()) << text.toStdString();
            continue;
        }
        EXPECT_EQ(read->kind, key->kind) << text.toStdString();
        EXPECT_EQ(read->name, key->name) << text.toStdString();
        EXPECT_EQ(read->host, key->host) << text.toStdString();
        EXPECT_EQ(read->port, key->port) << text.toStdString();
        EXPECT_EQ(read->link, key->link) << text.toStdString();
        // A link read with spaces is split with them escaped.
        QString escaped = key->link;
        EXPECT_EQ(read->url, *quelt::UrlParts::parse(escaped.replace(u' ', u"%20"_s)))
            << text.toStdString();
        EXPECT_EQ(read->items, read->url.queryItems()) << text.toStdString();
    }
}

TEST(ShareKey, ParsedItemsAnswerWithTheFirstValue) {
    const auto read = ShareKey::parse(u"vless://u@h.test:443?sni=a.test&SNI=c&sni=b.test&flag"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->item(u"sni"), u"a.test"_s);
    EXPECT_EQ(read->item(u"SNI"), u"c"_s);
    EXPECT_EQ(read->item(u"flag"), QString());
    EXPECT_EQ(read->item(u"absent"), QString());
}

TEST(ShareKey, KindRawValuesAndSchemes) {
    EXPECT_EQ(quelt::fromRawValue<Kind>(u"shadowsocks"), Kind::shadowsocks);
    EXPECT_EQ(quelt::fromRawValue<Kind>(u"ss"), std::nullopt);
    EXPECT_EQ(ShareKey::scheme(Kind::shadowsocks), u"ss"_s);
    EXPECT_EQ(ShareKey::knownButUnsupported().size(), 11);
    EXPECT_EQ(ShareKey::ciphers().size(), 11);
}

}  // namespace

namespace {

// A mebibyte of junk built from the characters links are made of, so every
// reader walks deep into its grammar before giving up.
QString junk(qsizetype size) {
    const QString alphabet = u"vless://ss:@[]%#?&=/.-_+ aZ09\u0436\n"_s;
    QString out;
    out.reserve(size);
    quint32 state = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        out += alphabet[(state >> 16) % alphabet.size()];
    }
    return out;
}

TEST(ShareKey, AMebibyteOfJunkEndsQuickly) {
    const QString text = junk(1 << 20);
    QElapsedTimer timer;
    timer.start();
    for (const QString& input :
         {text, u"vless://u@h.test:1#"_s + text, u"ss://"_s + text,
          u"vmess://"_s + QString(1 << 20, u'A'), u"https://h.test/"_s + text}) {
        (void)quelt::UrlParts::parse(input);
        (void)quelt::Base64Text::decode(input);
        (void)ShareKey::fromParsing(input);
    }
    // Linear readers take milliseconds here, even under the sanitizers; a
    // quadratic one would take minutes. The bound leaves room for a loaded
    // machine running the sanitizer build.
    EXPECT_LT(timer.elapsed(), 30000);
}

}  // namespace
