/*
 * Describes the transport part of an outbound as code: each function takes a Fields and names the
 * members of one JSON object with the kind of value each holds. stream() is the way in, and passes
 * the functions above it on as readers of the nested objects, so the nesting of calls follows the
 * nesting of the document. The functions keep no state; all they do goes through the Fields they
 * are handed. xhttp's download settings lead back to stream(), which makes the description
 * recursive.
 */
#include "CoreSchemaTransports.h"

namespace vesk::tunnel::CoreSchema {

// At namespace scope the array behind an initializer_list lives as long as the list, so sockopt()
// can hand it on without a copy.
const std::initializer_list<QStringView> domainStrategies{
    u"AsIs",    u"UseIP",     u"UseIPv4",   u"UseIPv6",     u"UseIPv4v6",  u"UseIPv6v4",
    u"ForceIP", u"ForceIPv4", u"ForceIPv6", u"ForceIPv4v6", u"ForceIPv6v4"};

void endpoint(Fields& f) {
    f.address(u"address");
    f.port(u"port");
}

namespace {

// LinkOutbound's putTransport() writes the raw request's Host as a list, so this map has to take
// lists. The header maps of webSettings() and xhttpMembers() are named without the extra argument.
void headers(Fields& f) {
    f.textMap(u"headers", true);
}

// Serves both rawSettings and tcpSettings. Each lambda's own f hides the outer one, so headers(f)
// adds to the request or the response, not to the settings around them.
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

// The members ws and httpupgrade have in common: stream() uses them as they are for httpupgrade,
// and wsSettings() adds its heartbeat to them.
void webSettings(Fields& f) {
    f.text(u"path");
    f.text(u"host");
    f.textMap(u"headers");
}

void wsSettings(Fields& f) {
    webSettings(f);
    // The bounds are those of an unsigned 32-bit number, 0 to 4294967295.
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
    // A link's headerType reaches this object without a check in putTransport(), so this choice is
    // what a kcp header is held to.
    f.object(u"header", [](Fields& f) {
        f.choice(u"type",
                 {u"none", u"srtp", u"utp", u"wechat-video", u"dtls", u"wireguard", u"dns"});
        f.text(u"domain");
    });
    f.text(u"seed");
}

// Kept apart from xhttpSettings() so that "extra" can be read with the same members. As "extra" is
// not named here, it is not described as holding another "extra".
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
    // The certificate and its key written out in the entry itself, as lists.
    f.list(u"certificate");
    f.list(u"key");
    f.choice(u"usage", {u"encipherment", u"verify", u"issue"});
    f.integer(u"ocspStapling", 0);
    f.boolean(u"oneTimeLoading");
    f.boolean(u"buildChain");
}

void tlsSettings(Fields& f) {
    f.text(u"serverName");
    f.textOrList(u"alpn");
    f.text(u"fingerprint");
    f.boolean(u"allowInsecure");
    f.objects(u"certificates", certificate);
    f.boolean(u"disableSystemRoot");
    f.boolean(u"enableSessionResumption");
    f.text(u"minVersion");
    f.text(u"maxVersion");
    f.text(u"cipherSuites");
    f.textOrList(u"curvePreferences");
    f.list(u"pinnedPeerCertificateChainSha256");
    f.list(u"pinnedPeerCertificatePublicKeySha256");
    f.list(u"verifyPeerCertInNames");
    f.text(u"echConfigList");
    f.text(u"echForceQuery");
}

// A share link fills five of these: serverName, fingerprint, publicKey, shortId and spiderX, from
// its items sni, fp, pbk, sid and spx.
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

// The settings objects are named whatever "network" says, so the choice of network does not select
// which of them are described. Four transports go by two names: raw and tcp, xhttp and splithttp,
// kcp and mkcp, ws and websocket.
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
