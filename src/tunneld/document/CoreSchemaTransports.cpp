#include "CoreSchemaTransports.h"

#include <QJsonArray>

namespace vesk::tunnel::CoreSchema {

using namespace Qt::StringLiterals;

const std::initializer_list<QStringView> domainStrategies{
    u"AsIs",    u"UseIP",     u"UseIPv4",   u"UseIPv6",     u"UseIPv4v6",  u"UseIPv6v4",
    u"ForceIP", u"ForceIPv4", u"ForceIPv6", u"ForceIPv4v6", u"ForceIPv6v4"};

void endpoint(Fields& f) {
    f.address(u"address");
    f.port(u"port");
}

namespace {

void headers(Fields& f) {
    f.textMap(u"headers", true);
}

void rawSettings(Fields& f) {
    f.object(u"header", [](Fields& f) {
        f.choice(u"type", {u"none", u"http"});
        f.object(u"request", [](Fields& f) {
            f.text(u"version");
            f.text(u"method");
            f.textOrList(u"path");
            headers(f);
        });
        f.object(u"response", [](Fields& f) {
            f.text(u"version");
            f.text(u"status");
            f.text(u"reason");
            headers(f);
        });
    });
}

void webSettings(Fields& f) {
    f.text(u"path");
    f.text(u"host");
    f.textMap(u"headers");
}

void wsSettings(Fields& f) {
    webSettings(f);
    f.integer(u"heartbeatPeriod", 0, 0xffffffff);
}

void grpcSettings(Fields& f) {
    f.text(u"serviceName");
    f.boolean(u"multiMode");
    f.text(u"authority");
    f.text(u"user_agent");
    f.integer(u"idle_timeout");
    f.integer(u"health_check_timeout");
    f.boolean(u"permit_without_stream");
    f.integer(u"initial_windows_size");
}

void kcpSettings(Fields& f) {
    f.integer(u"mtu", 0, 0xffffffff);
    f.integer(u"tti", 0, 0xffffffff);
    f.integer(u"uplinkCapacity", 0, 0xffffffff);
    f.integer(u"downlinkCapacity", 0, 0xffffffff);
    f.boolean(u"congestion");
    f.integer(u"readBufferSize", 0, 0xffffffff);
    f.integer(u"writeBufferSize", 0, 0xffffffff);
    f.object(u"header", [](Fields& f) {
        f.choice(u"type",
                 {u"none", u"srtp", u"utp", u"wechat-video", u"dtls", u"wireguard", u"dns"});
        f.text(u"domain");
    });
    f.text(u"seed");
}

void xhttpMembers(Fields& f) {
    f.text(u"host");
    f.text(u"path");
    f.choice(u"mode", {u"", u"auto", u"packet-up", u"stream-up", u"stream-one"});
    f.textMap(u"headers");
    f.range(u"xPaddingBytes");
    f.boolean(u"noGRPCHeader");
    f.boolean(u"noSSEHeader");
    f.range(u"scMaxEachPostBytes");
    f.range(u"scMinPostsIntervalMs");
    f.integer(u"scMaxBufferedPosts");
    f.range(u"scStreamUpServerSecs");
    f.object(u"xmux", [](Fields& f) {
        f.range(u"maxConcurrency");
        f.range(u"maxConnections");
        f.range(u"cMaxReuseTimes");
        f.range(u"hMaxRequestTimes");
        f.range(u"hMaxReusableSecs");
        f.integer(u"hKeepAlivePeriod");
    });
    // The download may go over a connection of its own, with settings of
    // its own, read by the same rules.
    f.object(u"downloadSettings", stream);
}

void xhttpSettings(Fields& f) {
    xhttpMembers(f);
    // The share links' way of carrying the members above.
    f.object(u"extra", xhttpMembers);
}

void certificate(Fields& f) {
    // Read from a file beside the core: the entry is left out.
    f.dropsEntry(u"certificateFile");
    f.dropsEntry(u"keyFile");
    f.list(u"certificate");
    f.list(u"key");
    f.choice(u"usage", {u"encipherment", u"verify", u"issue"});
    f.integer(u"ocspStapling", 0);
    f.boolean(u"oneTimeLoading");
    f.boolean(u"buildChain");
}

// SHA-256 of certificates, as the core reads them: a text of hashes split
// at ",", each 64 hexadecimal digits, ":" between them allowed.
void certificateHashes(Fields& f, QStringView name) {
    const std::optional<QJsonValue> value = f.take(name);
    if (!value) return;
    if (!value->isString()) return f.refuseKind(name);
    const QString text = value->toString();
    for (QStringView entry : QStringView(text).tokenize(u',')) {
        entry = entry.trimmed();
        int digits = 0;
        bool hex = true;
        for (QChar c : entry) {
            if (c == u':') continue;
            ++digits;
            hex = hex && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                          (c >= u'A' && c <= u'F'));
        }
        if (!entry.isEmpty() && (!hex || digits != 64)) return f.refuseValue(name, text);
    }
    f.keep(name, *value);
}

// How the entrance's certificate is checked, as the core that runs the
// tunnel reads it: pinned by its SHA-256 or that of a CA above it, checked
// for other names than the server's. The names older cores read are taken
// where they mean the same, refused where a check would be lost or changed.
void certificateChecks(Fields& f) {
    if (const std::optional<QJsonValue> insecure = f.take(u"allowInsecure")) {
        if (!insecure->isBool()) return f.refuseKind(u"allowInsecure");
        // The core refuses it too; "false" is what it does anyway.
        if (insecure->toBool())
            return f.reading().refuse(
                u"в настройке запрещено «%1»: сертификат сервера не проверялся бы"_s.arg(
                    f.placeOf(u"allowInsecure")));
    }
    certificateHashes(f, u"pinnedPeerCertSha256");
    // Hashes of the whole chain or of public keys, checked beside the CAs:
    // no longer read, and the current pin means another check.
    for (QStringView old : std::initializer_list<QStringView>{
             u"pinnedPeerCertificateChainSha256", u"pinnedPeerCertificatePublicKeySha256"}) {
        const std::optional<QJsonValue> value = f.take(old);
        if (!value || (value->isArray() && value->toArray().isEmpty())) continue;
        return f.reading().refuse(
            u"в настройке поле «%1» устарело: ядро его не читает, и сертификат сервера не был бы "
            u"закреплён; нужно «pinnedPeerCertSha256»"_s.arg(f.placeOf(old)));
    }
    const std::optional<QJsonValue> byName = f.take(u"verifyPeerCertByName");
    const std::optional<QJsonValue> inNames = f.take(u"verifyPeerCertInNames");
    if (byName && !byName->isString()) return f.refuseKind(u"verifyPeerCertByName");
    if (!inNames) {
        if (byName) f.keep(u"verifyPeerCertByName", *byName);
        return;
    }
    // The older list of names means what the current text of names does.
    if (!inNames->isArray()) return f.refuseKind(u"verifyPeerCertInNames");
    QStringList names;
    for (const QJsonValue& entry : inNames->toArray()) {
        if (!entry.isString()) return f.refuseKind(u"verifyPeerCertInNames");
        // A "," would read as two names.
        if (entry.toString().contains(u','))
            return f.refuseValue(u"verifyPeerCertInNames", entry.toString());
        names.append(entry.toString());
    }
    if (byName)
        return f.reading().refuse(u"в настройке поля «%1» и «%2» называют имена дважды"_s.arg(
            f.placeOf(u"verifyPeerCertInNames"), f.placeOf(u"verifyPeerCertByName")));
    if (!names.isEmpty()) f.put(u"verifyPeerCertByName", names.join(u','));
}

void tlsSettings(Fields& f) {
    f.text(u"serverName");
    f.textOrList(u"alpn");
    f.text(u"fingerprint");
    certificateChecks(f);
    f.objects(u"certificates", certificate);
    f.boolean(u"disableSystemRoot");
    f.boolean(u"enableSessionResumption");
    f.text(u"minVersion");
    f.text(u"maxVersion");
    f.text(u"cipherSuites");
    f.textOrList(u"curvePreferences");
    f.echConfigList(u"echConfigList");
    f.text(u"echForceQuery");
}

void realitySettings(Fields& f) {
    f.text(u"serverName");
    f.text(u"fingerprint");
    f.text(u"publicKey");
    f.text(u"password");
    f.text(u"shortId");
    f.text(u"spiderX");
    f.text(u"mldsa65Verify");
}

// Socket options: ordinary TCP tuning and the way to the server. The core's
// traffic is known by its account, so no mark is ever the document's.
void sockopt(Fields& f) {
    f.text(u"dialerProxy");
    f.choice(u"domainStrategy", domainStrategies);
    f.booleanOrInteger(u"tcpFastOpen");
    f.integer(u"tcpKeepAliveInterval");
    f.integer(u"tcpKeepAliveIdle");
    f.boolean(u"tcpNoDelay");
    f.boolean(u"tcpMptcp");
    f.text(u"tcpCongestion");
    f.text({u"tcpcongestion", u"tcpCongestion"});
    f.integer(u"tcpUserTimeout");
    f.integer(u"tcpMaxSeg");
    f.integer(u"tcpWindowClamp");
    f.object(u"happyEyeballs", [](Fields& f) {
        f.integer(u"tryDelayMs", 0);
        f.boolean(u"prioritizeIPv6");
        f.integer(u"interleave", 0);
        f.integer(u"maxConcurrentTry", 0);
    });
    f.choice(u"addressPortStrategy",
             {u"none", u"SrvPortOnly", u"SrvAddressOnly", u"SrvPortAndAddress", u"TxtPortOnly",
              u"TxtAddressOnly", u"TxtPortAndAddress"});
}

}  // namespace

void stream(Fields& f) {
    f.choice(u"network", {u"raw", u"tcp", u"xhttp", u"splithttp", u"kcp", u"mkcp", u"grpc", u"ws",
                          u"websocket", u"httpupgrade"});
    f.choice(u"security", {u"", u"none", u"tls", u"reality"});
    f.object(u"tlsSettings", tlsSettings);
    f.object(u"realitySettings", realitySettings);
    f.object(u"rawSettings", rawSettings);
    f.object(u"tcpSettings", rawSettings);
    f.object(u"xhttpSettings", xhttpSettings);
    f.object(u"splithttpSettings", xhttpSettings);
    f.object(u"kcpSettings", kcpSettings);
    f.object(u"grpcSettings", grpcSettings);
    f.object(u"wsSettings", wsSettings);
    f.object(u"httpupgradeSettings", webSettings);
    f.object(u"sockopt", sockopt);
    // The server of a separate download.
    endpoint(f);
}

}  // namespace vesk::tunnel::CoreSchema
