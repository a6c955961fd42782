// Everything the core's schema does not hold is refused before it reaches
// the core, named with its place in the document and its reason.
#include "CoreDocuments.h"

#include "TestSupport.h"

#include "document/CorePreparation.h"
#include "document/LocalAddress.h"

#include <QStringList>

namespace vesk::tunnel::coredocuments {
namespace {

using Kind = PrepareFailure::Kind;

// A machine whose interfaces hold a LAN address, a public IPv4 address and a
// global IPv6 address.
const CoreRuntime onThisMachine{
    u"xray0"_s, 41234, 1420, LocalAddress::Names::ofMachine([] {
        return QStringList{u"192.168.1.23"_s, u"203.0.113.9"_s, u"2001:db8:5::23"_s};
    })};

// One share key in the document, named `name`.
QString withKey(const QString& link, const QString& name) {
    // Link and name are pasted into the JSON text unescaped, so neither may hold a bare quote or
    // backslash. The link whose `extra` carries JSON of its own gets by because its quotes are
    // written %22. The tag is fixed and must not turn up in an expected text: a refusal names the
    // entrance by `name`, and the row that passes a null name expects the link's host and port
    // instead, «localhost:443». Places found inside a key are likewise given relative to the key,
    // as «extra.downloadSettings.sockopt.mark», with no `outbounds[0]` before them. Rows built
    // with this helper expect Kind::entrance.
    return withTun(
        uR"("outbounds":[{"protocol":"quelt-link","tag":"k-aaaaaaaaaaaa","settings":{"link":")"_s +
        link + uR"(","name":")"_s + name + u"\"}}]"_s);
}

// A probe URL of the observatory.
QString withProbe(const QString& url) {
    return withTun(uR"("observatory":{"subjectSelector":["p"],"probeURL":")"_s + url + u"\"}"_s);
}

// The refusal of the probe URL `url`.
QString probeRefusal(const QString& url, const QString& why = {}) {
    // The URL is expected back exactly as the document wrote it, still percent-encoded, not as the
    // host it was decoded to. `why` lands between the closing bracket of the place and the full
    // stop, so it has to bring its own colon and blank and must not end in a full stop: u": это
    // адрес этой машины" gives «observatory.probeURL»): это адрес этой машины. Left out, it gives
    // just the place and the full stop. Rows for loopback, link-local and private hosts leave it
    // out; rows for an address listed in onThisMachine pass it.
    return u"В настройке запрещён локальный адрес «"_s + url + u"» («observatory.probeURL»)"_s +
           why + u"."_s;
}

// One row of the table, filled by position, so a new field belongs at the end with a default; put
// anywhere else, it would shift the values of the existing rows. The table is a namespace-scope
// constant whose strings are put together by the document helpers during static initialisation,
// before a test runs. Whatever those helpers read, `tun` among it, must therefore be initialised
// earlier than the table. A row describes a refusal only: a document that should be accepted has
// no way to be expressed here and needs a test of its own.
struct Refusal {
    // The label is streamed into both checks and is what tells one row from another in a failure,
    // since the rows share a single test. It never reaches prepare(), so it can be reworded
    // freely. It should say what the row is a trap for where the document does not show it: «a
    // Kelvin sign in a protocol» uses U+212A, which looks like a K and lower-cases to the ASCII k,
    // so a comparison folding case by Unicode rules would take the name for blackhole, while the
    // row expects an unknown protocol.
    const char* what;
    // The whole document as JSON text. Rows that add a section to a helper's result cut the last
    // character with chopped(1), append `,"dns":{...}` and close the document again, which works
    // only while that result ends in the document's own brace. The row for the tunnel setting
    // replaces `"name":"xray0"` inside the tunnel's text; should that text be spelled differently,
    // replace() changes nothing and the row no longer holds its fault. Escapes are JSON's: `\\t`
    // in the tab-led row puts a backslash and a t into the document, which its parser reads as the
    // tab that the expected text holds.
    QString config;
    QString text;
    // Left out by rows that expect a plain refusal. Rows with a refused share key must give
    // Kind::entrance. Kind::foreignInbound is for an inbound that is not taken for the tunnel:
    // `socks`, an entry that is no object, and also `TUN`, because the tunnel's protocol is
    // matched with its case. Faults in the number or shape of the tunnel stay plain refusals: no
    // inbound, `inbounds` that is not a list, two tunnels, or a tunnel with `listen`. The kind is
    // compared along with the text, so a row with the right words and the wrong kind still fails.
    Kind kind = Kind::refused;
};

// Everything the schema does not hold, each named with its place and its
// reason; nothing of it reaches the core.
const Refusal refusals[] = {
    // A way back in, at any depth.
    {"reverse section", withTun(uR"("reverse":{"bridges":[{"tag":"b","domain":"r.example"}]})"_s),
     u"В настройке запрещено «reverse»: обратный вход с сервера в эту машину."_s},
    {"reverse of a VLESS outbound",
     withSettings(u"vless"_s,
                  uR"({"address":"a.example","port":443,"id":"u","encryption":"none",
                      "reverse":{"tag":"r"}})"_s),
     u"В настройке запрещено «outbounds[0].settings.reverse»: обратный вход с сервера в эту машину."_s},
    {"reverse of a VLESS user",
     withSettings(u"vless"_s,
                  uR"({"vnext":[{"address":"a.example","port":443,
                      "users":[{"id":"u","encryption":"none","reverse":{"tag":"r"}}]}]})"_s),
     u"В настройке запрещено «outbounds[0].settings.vnext[0].users[0].reverse»: обратный вход с сервера в эту машину."_s},
    {"reverse spelled otherwise", withSettings(u"vless"_s, uR"({"Reverse":{"tag":"r"}})"_s),
     u"В настройке запрещено «outbounds[0].settings.Reverse»: обратный вход с сервера в эту машину."_s},
    // The kernel's WireGuard device, with it asked for or not.
    {"wireguard with the kernel device",
     withSettings(u"wireguard"_s,
                  uR"({"secretKey":"k","address":["10.0.0.2/32"],
                      "peers":[{"publicKey":"p","endpoint":"w.example:51820"}]})"_s),
     u"В настройке запрещён протокол «wireguard» («outbounds[0].protocol»): устройство WireGuard в ядре."_s},
    {"wireguard without it",
     withSettings(u"WireGuard"_s, uR"({"secretKey":"k","noKernelTun":true})"_s),
     u"В настройке запрещён протокол «WireGuard» («outbounds[0].protocol»): устройство WireGuard в ядре."_s},
    // Reports of every connection to any address.
    {"webhook", withTun(uR"("routing":{"rules":[{"outboundTag":"direct","network":"tcp",
                 "webhook":{"url":"http://203.0.113.5/c"}}]})"_s),
     u"В настройке запрещено «routing.rules[0].webhook»: отчёты о соединениях по чужому адресу."_s},
    // Socket marks wherever a socket is made.
    {"a mark", withStream(uR"({"sockopt":{"mark":255}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.sockopt.mark»: метка сокета."_s},
    {"a mark of the separate download",
     withStream(uR"({"network":"xhttp","xhttpSettings":{"downloadSettings":{
                   "address":"d.example","port":443,"sockopt":{"mark":255}}}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.xhttpSettings.downloadSettings.sockopt.mark»: метка сокета."_s},
    {"a mark of the separate download in extra",
     withStream(uR"({"network":"xhttp","xhttpSettings":{"extra":{"downloadSettings":{
                   "sockopt":{"mark":255}}}}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.xhttpSettings.extra.downloadSettings.sockopt.mark»: метка сокета."_s},
    // What the core may not be pointed at.
    {"a loopback redirect", withSettings(u"freedom"_s, uR"({"redirect":"127.0.0.1:22"})"_s),
     u"В настройке запрещён локальный адрес «127.0.0.1:22» («outbounds[0].settings.redirect»)."_s},
    {"a LAN redirect", withSettings(u"freedom"_s, uR"({"redirect":"192.168.1.1:80"})"_s),
     u"В настройке запрещён локальный адрес «192.168.1.1:80» («outbounds[0].settings.redirect»)."_s},
    {"an IPv6 loopback redirect in short form",
     withSettings(u"direct"_s, uR"({"redirect":"[::ffff:7f00:1]:22"})"_s),
     u"В настройке запрещён локальный адрес «[::ffff:7f00:1]:22» («outbounds[0].settings.redirect»)."_s},
    {"a loopback DNS server", withTun(uR"("dns":{"servers":["1.1.1.1","127.0.0.53"]})"_s),
     u"В настройке запрещён локальный адрес «127.0.0.53» («dns.servers[1]»)."_s},
    {"a LAN DNS server URL",
     withTun(uR"("dns":{"servers":[{"address":"https://10.0.0.1/dns-query"}]})"_s),
     u"В настройке запрещён локальный адрес «https://10.0.0.1/dns-query» («dns.servers[0].address»)."_s},
    {"a carrier-grade NAT DNS server over TCP",
     withTun(uR"("dns":{"servers":["tcp+local://100.100.100.100:53"]})"_s),
     u"В настройке запрещён локальный адрес «tcp+local://100.100.100.100:53» («dns.servers[0]»)."_s},
    {"a unique-local DNS server of the DNS outbound",
     withSettings(u"dns"_s, uR"({"address":"fd00::53","port":53})"_s),
     u"В настройке запрещён локальный адрес «fd00::53» («outbounds[0].settings.address»)."_s},
    {"a loopback probe URL",
     withTun(uR"("observatory":{"subjectSelector":["p"],"probeURL":"http://localhost:8080/"})"_s),
     u"В настройке запрещён локальный адрес «http://localhost:8080/» («observatory.probeURL»)."_s},
    {"a link-local probe URL spelled as the core's documents do",
     withTun(uR"("observatory":{"probeUrl":"http://169.254.169.254/latest"})"_s),
     u"В настройке запрещён локальный адрес «http://169.254.169.254/latest» («observatory.probeUrl»)."_s},
    {"a link-local burst probe",
     withTun(uR"("burstObservatory":{"pingConfig":{"connectivity":"http://[fe80::1]/"}})"_s),
     u"В настройке запрещён локальный адрес «http://[fe80::1]/» («burstObservatory.pingConfig.connectivity»)."_s},
    {"a probe that is no web address",
     withTun(uR"("observatory":{"probeURL":"file:///etc/passwd"})"_s),
     u"В настройке у поля «observatory.probeURL» непонятное значение «file:///etc/passwd»."_s},
    // Servers on this machine, in every form the core reads as one.
    {"a loopback server", withServer(u"127.0.0.1"_s), serverRefusal(u"127.0.0.1"_s)},
    {"a blank-led loopback server", withServer(u" 127.0.0.1"_s), serverRefusal(u" 127.0.0.1"_s)},
    {"a tab-led loopback server", withServer(u"\\t127.0.0.1"_s), serverRefusal(u"\t127.0.0.1"_s)},
    {"a blank-led IPv6 loopback server", withServer(u" ::1"_s), serverRefusal(u" ::1"_s)},
    {"a bracketed IPv6 loopback server", withServer(u"[::1]"_s), serverRefusal(u"[::1]"_s)},
    {"a shortened loopback server", withServer(u"127.1"_s), serverRefusal(u"127.1"_s)},
    {"a hexadecimal loopback server", withServer(u"0x7f.1"_s), serverRefusal(u"0x7f.1"_s)},
    {"a loopback server as one number", withServer(u"2130706433"_s),
     serverRefusal(u"2130706433"_s)},
    {"a mapped loopback server", withServer(u"::ffff:127.0.0.1"_s),
     serverRefusal(u"::ffff:127.0.0.1"_s)},
    {"an unspecified server", withServer(u"0.0.0.0"_s), serverRefusal(u"0.0.0.0"_s)},
    {"localhost in capitals with a final dot", withServer(u"LOCALHOST."_s),
     serverRefusal(u"LOCALHOST."_s)},
    {"a link-local server", withServer(u"169.254.169.254"_s), serverRefusal(u"169.254.169.254"_s)},
    {"a link-local IPv6 server with a zone", withServer(u"fe80::1%eth0"_s),
     serverRefusal(u"fe80::1%eth0"_s)},
    {"a Trojan server in the short form",
     withSettings(u"trojan"_s, uR"({"address":"127.0.0.2","port":443,"password":"p"})"_s),
     u"В настройке запрещён локальный адрес «127.0.0.2» («outbounds[0].settings.address»)."_s},
    {"a Shadowsocks server",
     withSettings(u"shadowsocks"_s,
                  uR"({"servers":[{"address":"::1","port":8388,"method":"aes-128-gcm",
                      "password":"p"}]})"_s),
     u"В настройке запрещён локальный адрес «::1» («outbounds[0].settings.servers[0].address»)."_s},
    {"the separate download on loopback",
     withStream(uR"({"network":"xhttp","xhttpSettings":{"downloadSettings":{
                   "address":"localhost","port":443}}})"_s),
     u"В настройке запрещён локальный адрес «localhost» («outbounds[0].streamSettings.xhttpSettings.downloadSettings.address»)."_s},
    {"the separate download in extra on loopback",
     withStream(uR"({"network":"xhttp","xhttpSettings":{"extra":{"downloadSettings":{
                   "address":" 127.0.0.1","port":443}}}})"_s),
     u"В настройке запрещён локальный адрес « 127.0.0.1» («outbounds[0].streamSettings.xhttpSettings.extra.downloadSettings.address»)."_s},
    // Names the document's own resolver answers with this machine.
    {"a server the document's hosts map to loopback",
     withServer(u"proxy.example"_s).chopped(1) +
         uR"(,"dns":{"hosts":{"proxy.example":"127.0.0.1"}}})"_s,
     serverRefusal(
         u"proxy.example"_s,
         u": «dns.hosts» отвечает на это имя адресом этой машины или её сети («proxy.example»)"_s)},
    {"a server under a domain the document's hosts map to link-local",
     withServer(u"Edge.Corp.Example."_s).chopped(1) +
         uR"(,"dns":{"hosts":{"domain:corp.example":["1.1.1.1","169.254.1.1"]}}})"_s,
     serverRefusal(
         u"Edge.Corp.Example."_s,
         u": «dns.hosts» отвечает на это имя адресом этой машины или её сети («domain:corp.example»)"_s)},
    {"a server the document's hosts answer by a loopback name",
     withServer(u"alias.example"_s).chopped(1) +
         uR"(,"dns":{"hosts":{"alias.example":"localhost"}}})"_s,
     serverRefusal(
         u"alias.example"_s,
         u": «dns.hosts» отвечает на это имя адресом этой машины или её сети («alias.example»)"_s)},
    {"a redirect the document's hosts map to the LAN",
     withSettings(u"freedom"_s, uR"({"redirect":"nas.example:445"})"_s).chopped(1) +
         uR"(,"dns":{"hosts":{"keyword:nas":"192.168.1.5"}}})"_s,
     u"В настройке запрещён локальный адрес «nas.example:445» («outbounds[0].settings.redirect»): «dns.hosts» отвечает на это имя адресом этой машины или её сети («keyword:nas»)."_s},
    {"a DNS server the document's hosts map to the LAN",
     withTun(uR"("dns":{"hosts":{"dns.home.example":"10.0.0.53"},
                 "servers":["https://dns.home.example/dns-query"]})"_s),
     u"В настройке запрещён локальный адрес «https://dns.home.example/dns-query» («dns.servers[0]»): «dns.hosts» отвечает на это имя адресом этой машины или её сети («dns.home.example»)."_s},
    {"a blank-led loopback DNS server", withTun(uR"("dns":{"servers":[" 127.0.0.53"]})"_s),
     u"В настройке запрещён локальный адрес « 127.0.0.53» («dns.servers[0]»)."_s},
    {"the gateway systemd-resolved names",
     withSettings(u"freedom"_s, uR"({"redirect":"_gateway:80"})"_s),
     u"В настройке запрещён локальный адрес «_gateway:80» («outbounds[0].settings.redirect»)."_s},
    // The machine's own addresses, read from its interfaces, count as this
    // machine wherever loopback does: as servers too, though the local
    // network's other machines may be servers.
    {"the machine's own LAN address as a server", withServer(u"192.168.1.23"_s),
     serverRefusal(u"192.168.1.23"_s, u": это адрес этой машины"_s)},
    {"its own global IPv6 address as a server", withServer(u"[2001:db8:5::23]"_s),
     serverRefusal(u"[2001:db8:5::23]"_s, u": это адрес этой машины"_s)},
    {"its own global IPv6 address written out in full",
     withServer(u"2001:0db8:0005:0000:0000:0000:0000:0023"_s),
     serverRefusal(u"2001:0db8:0005:0000:0000:0000:0000:0023"_s, u": это адрес этой машины"_s)},
    {"its own public IPv4 address in a short form", withServer(u"203.0.28937"_s),
     serverRefusal(u"203.0.28937"_s, u": это адрес этой машины"_s)},
    {"its own public IPv4 address mapped into IPv6 as a DNS server",
     withTun(uR"("dns":{"servers":["::ffff:203.0.113.9"]})"_s),
     u"В настройке запрещён локальный адрес «::ffff:203.0.113.9» («dns.servers[0]»): это адрес этой машины."_s},
    {"its own global IPv6 address as a probe", withProbe(u"http://[2001:db8:5::23]:8080/"_s),
     probeRefusal(u"http://[2001:db8:5::23]:8080/"_s, u": это адрес этой машины"_s)},
    {"its own public IPv4 address as a redirect",
     withSettings(u"freedom"_s, uR"({"redirect":"203.0.113.9:22"})"_s),
     u"В настройке запрещён локальный адрес «203.0.113.9:22» («outbounds[0].settings.redirect»): это адрес этой машины."_s},
    {"a name the document's hosts map to its own address",
     withServer(u"me.example"_s).chopped(1) +
         uR"(,"dns":{"hosts":{"me.example":"2001:db8:5::23"}}})"_s,
     serverRefusal(
         u"me.example"_s,
         u": «dns.hosts» отвечает на это имя адресом этой машины или её сети («me.example»)"_s)},
    // Probe hosts as the core's URL reader reads them: percent-decoded, then
    // mapped as an international name is.
    {"a probe host in full-width digits", withProbe(u"http://%EF%BC%91%EF%BC%92%EF%BC%97.0.0.1/"_s),
     probeRefusal(u"http://%EF%BC%91%EF%BC%92%EF%BC%97.0.0.1/"_s)},
    {"a probe host with ideographic full stops",
     withProbe(u"http://127%E3%80%820%E3%80%820%E3%80%821:631/"_s),
     probeRefusal(u"http://127%E3%80%820%E3%80%820%E3%80%821:631/"_s)},
    {"a probe host with full-width full stops",
     withProbe(u"http://169%EF%BC%8E254%EF%BC%8E169%EF%BC%8E254/"_s),
     probeRefusal(u"http://169%EF%BC%8E254%EF%BC%8E169%EF%BC%8E254/"_s)},
    {"a probe host with halfwidth ideographic full stops",
     withProbe(u"http://10%EF%BD%A10%EF%BD%A10%EF%BD%A11/"_s),
     probeRefusal(u"http://10%EF%BD%A10%EF%BD%A10%EF%BD%A11/"_s)},
    {"a probe host with a soft hyphen", withProbe(u"http://local%C2%ADhost:8080/"_s),
     probeRefusal(u"http://local%C2%ADhost:8080/"_s)},
    {"a probe host in full-width capitals",
     withProbe(
         u"http://%EF%BC%AC%EF%BC%AF%EF%BC%A3%EF%BC%A1%EF%BC%AC%EF%BC%A8%EF%BC%AF%EF%BC%B3%EF%BC%B4/"_s),
     probeRefusal(
         u"http://%EF%BC%AC%EF%BC%AF%EF%BC%A3%EF%BC%A1%EF%BC%AC%EF%BC%A8%EF%BC%AF%EF%BC%B3%EF%BC%B4/"_s)},
    {"a probe host in full-width digits of the machine's own address",
     withProbe(u"http://%EF%BC%92%EF%BC%90%EF%BC%93.0.113.9/"_s),
     probeRefusal(u"http://%EF%BC%92%EF%BC%90%EF%BC%93.0.113.9/"_s, u": это адрес этой машины"_s)},
    // A share key is named as the panel shows it, never by its id, and
    // without the place the service put its outbound.
    {"a key whose server is this machine", withKey(u"vless://u@127.0.0.1:443"_s, u"Дом"_s),
     u"Вход «Дом»: в ключе запрещён локальный адрес «127.0.0.1»."_s, Kind::entrance},
    {"a key whose server is the machine's own address",
     withKey(u"trojan://p@192.168.1.23:443"_s, u"Офис"_s),
     u"Вход «Офис»: в ключе запрещён локальный адрес «192.168.1.23»: это адрес этой машины."_s,
     Kind::entrance},
    {"a key without a name whose server is this machine", withKey(u"vless://u@localhost:443"_s, {}),
     u"Вход «localhost:443»: в ключе запрещён локальный адрес «localhost»."_s, Kind::entrance},
    {"a key whose transport's extra marks sockets",
     withKey(
         u"vless://u@h.example:443?type=xhttp&extra=%7B%22downloadSettings%22%3A%7B%22sockopt%22%3A%7B%22mark%22%3A255%7D%7D%7D"_s,
         u"Дом"_s),
     u"Вход «Дом»: в ключе запрещено «extra.downloadSettings.sockopt.mark»: метка сокета."_s,
     Kind::entrance},
    {"a key that no longer reads", withKey(u"hysteria2://p@h.example:443"_s, u"Старый"_s),
     u"Вход «Старый»: ключ больше не читается."_s, Kind::entrance},
    // The DNS server the core asks for an entrance's ECH keys.
    {"ECH keys asked of a loopback server",
     withTls(uR"({"echConfigList":"https://127.0.0.1/dns-query"})"_s),
     u"В настройке запрещён локальный адрес «https://127.0.0.1/dns-query» («outbounds[0].streamSettings.tlsSettings.echConfigList»)."_s},
    {"ECH keys for a name asked of a LAN server",
     withTls(uR"({"echConfigList":"ech.example+udp://192.168.1.1"})"_s),
     u"В настройке запрещён локальный адрес «ech.example+udp://192.168.1.1» («outbounds[0].streamSettings.tlsSettings.echConfigList»)."_s},
    {"ECH keys asked of a server the core cannot read",
     withTls(uR"({"echConfigList":"a+b+https://1.1.1.1/dns-query"})"_s),
     u"В настройке у поля «outbounds[0].streamSettings.tlsSettings.echConfigList» непонятное значение «a+b+https://1.1.1.1/dns-query»."_s},
    // Certificate checks the core would skip, ignore or refuse.
    {"an insecure certificate check", withTls(uR"({"allowInsecure":true})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.tlsSettings.allowInsecure»: сертификат сервера не проверялся бы."_s},
    {"a certificate chain pinned by its old name",
     withTls(
         uR"({"pinnedPeerCertificateChainSha256":["n2Qj5l9f4ZsFMDaRRvwHrOFmm7Es0VBvlDk0jTe7Gxo="]})"_s),
     u"В настройке поле «outbounds[0].streamSettings.tlsSettings.pinnedPeerCertificateChainSha256» устарело: ядро его не читает, и сертификат сервера не был бы закреплён; нужно «pinnedPeerCertSha256»."_s},
    {"a public key pinned by its old name",
     withTls(
         uR"({"pinnedPeerCertificatePublicKeySha256":["n2Qj5l9f4ZsFMDaRRvwHrOFmm7Es0VBvlDk0jTe7Gxo="]})"_s),
     u"В настройке поле «outbounds[0].streamSettings.tlsSettings.pinnedPeerCertificatePublicKeySha256» устарело: ядро его не читает, и сертификат сервера не был бы закреплён; нужно «pinnedPeerCertSha256»."_s},
    {"a pin that is no SHA-256",
     withTls(uR"({"pinnedPeerCertSha256":"n2Qj5l9f4ZsFMDaRRvwHrOFmm7Es0VBvlDk0jTe7Gxo="})"_s),
     u"В настройке у поля «outbounds[0].streamSettings.tlsSettings.pinnedPeerCertSha256» непонятное значение «n2Qj5l9f4ZsFMDaRRvwHrOFmm7Es0VBvlDk0jTe7Gxo=»."_s},
    {"a pin of the wrong length", withTls(uR"({"pinnedPeerCertSha256":"9f86d081884c7d65,aa"})"_s),
     u"В настройке у поля «outbounds[0].streamSettings.tlsSettings.pinnedPeerCertSha256» непонятное значение «9f86d081884c7d65,aa»."_s},
    {"names to verify by both names",
     withTls(uR"({"verifyPeerCertByName":"a.example","verifyPeerCertInNames":["b.example"]})"_s),
     u"В настройке поля «outbounds[0].streamSettings.tlsSettings.verifyPeerCertInNames» и «outbounds[0].streamSettings.tlsSettings.verifyPeerCertByName» называют имена дважды."_s},
    {"a name to verify that reads as two",
     withTls(uR"({"verifyPeerCertInNames":["a.example,b.example"]})"_s),
     u"В настройке у поля «outbounds[0].streamSettings.tlsSettings.verifyPeerCertInNames» непонятное значение «a.example,b.example»."_s},
    // Protocols as the core names them: unknown ones, and a letter the core
    // would fold into a known one.
    {"an unknown protocol", withSettings(u"hysteria"_s, u"{}"_s),
     u"В настройке неизвестный протокол «hysteria» («outbounds[0].protocol»)."_s},
    {"a Kelvin sign in a protocol", withSettings(u"blac\u212Ahole"_s, u"{}"_s),
     u"В настройке неизвестный протокол «blac\u212Ahole» («outbounds[0].protocol»)."_s},
    {"an outbound without a protocol", withTun(uR"("outbounds":[{"tag":"p"}])"_s),
     u"В настройке выход без протокола («outbounds[0]»)."_s},
    {"a placeholder with more than its link",
     withTun(uR"("outbounds":[{"protocol":"quelt-link","tag":"k","settings":{"link":"x"},
                 "streamSettings":{}}])"_s),
     u"В настройке неизвестное поле «outbounds[0].streamSettings»."_s},
    // Members the schema does not hold.
    {"an unknown member three levels deep",
     withSettings(u"trojan"_s,
                  uR"({"servers":[{"address":"t.example","port":443,"password":"p","knob":1}]})"_s),
     u"В настройке неизвестное поле «outbounds[0].settings.servers[0].knob»."_s},
    {"an unknown section", withTun(uR"("remarks":"mine")"_s),
     u"В настройке неизвестное поле «remarks»."_s},
    {"a name spelled otherwise", withTun(uR"("Api":{"listen":"0.0.0.0:10085"})"_s),
     u"В настройке поле «Api» написано иначе, чем «api»."_s},
    {"a member spelled otherwise deep down",
     withStream(uR"({"tlsSettings":{"certificates":[{"CertificateFile":"/etc/shadow"}]}})"_s),
     u"В настройке поле «outbounds[0].streamSettings.tlsSettings.certificates[0].CertificateFile» написано иначе, чем «certificateFile»."_s},
    {"a value of another kind",
     withSettings(u"vless"_s, uR"({"address":"a.example","port":"443"})"_s),
     u"В настройке поле «outbounds[0].settings.port» неверного вида."_s},
    {"a port beyond any port",
     withSettings(u"vless"_s, uR"({"address":"a.example","port":70000})"_s),
     u"В настройке поле «outbounds[0].settings.port» неверного вида."_s},
    {"a choice the schema does not know", withStream(uR"({"network":"quic"})"_s),
     u"В настройке у поля «outbounds[0].streamSettings.network» непонятное значение «quic»."_s},
    {"a rule that is no object", withTun(uR"("routing":{"rules":["geoip:private"]})"_s),
     u"В настройке поле «routing.rules[0]» неверного вида."_s},
    {"a policy level that is no number", withTun(uR"("policy":{"levels":{"x":{}}})"_s),
     u"В настройке неизвестное поле «policy.levels.x»."_s},
    {"a tunnel setting the service does not give",
     withTun(QString()).replace(u"\"name\":\"xray0\""_s,
                                uR"("name":"xray0","autoSystemRoutingTable":["0.0.0.0/0"])"_s),
     u"В настройке неизвестное поле «inbounds[0].settings.autoSystemRoutingTable»."_s},
    // The tunnel: exactly one, nothing listening.
    {"a second inbound", u"{\"inbounds\":["_s + tun + uR"(,{"protocol":"socks","port":1080}]})"_s,
     u"В настройке посторонний вход «socks»."_s, Kind::foreignInbound},
    {"a tunnel's protocol in capitals", uR"({"inbounds":[{"protocol":"TUN"}]})"_s,
     u"В настройке посторонний вход «TUN»."_s, Kind::foreignInbound},
    {"two tunnels", u"{\"inbounds\":["_s + tun + u","_s + tun + u"]}"_s,
     u"В настройке больше одного входа туннеля."_s},
    {"no inbound", uR"({"outbounds":[]})"_s, u"В настройке нет входа туннеля."_s},
    {"inbounds not a list", uR"({"inbounds":{"protocol":"tun"}})"_s,
     u"В настройке нет входа туннеля."_s},
    {"an inbound that is no object", uR"({"inbounds":["tun"]})"_s,
     u"В настройке посторонний вход «без протокола»."_s, Kind::foreignInbound},
    {"a listening tunnel", uR"({"inbounds":[{"protocol":"tun","listen":"0.0.0.0","port":1080}]})"_s,
     u"В настройке запрещено «inbounds[0].listen»: приём соединений."_s},
    // Sections that change what the rest means.
    {"fakedns", withTun(uR"("fakedns":[{"ipPool":"198.18.0.0/15"}])"_s),
     u"В настройке запрещено «fakedns»: подменные адреса."_s},
    {"fakeDns as the core spells it", withTun(uR"("fakeDns":[])"_s),
     u"В настройке запрещено «fakeDns»: подменные адреса."_s},
    {"transport", withTun(uR"("transport":{})"_s),
     u"В настройке запрещено «transport»: общие настройки транспорта."_s},
    {"geodata", withTun(uR"("geodata":{})"_s), u"В настройке запрещено «geodata»: файлы."_s},
    {"the fake DNS server", withTun(uR"("dns":{"servers":["fakedns"]})"_s),
     u"В настройке запрещено «dns.servers[0]»: подменные адреса."_s},
    // Files.
    {"certificateFile outside a certificate list",
     withStream(uR"({"tlsSettings":{"certificateFile":"/etc/shadow"}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.tlsSettings.certificateFile»: файл."_s},
    {"keyFile outside a certificate list",
     withStream(uR"({"realitySettings":{"keyFile":"/etc/shadow"}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.realitySettings.keyFile»: файл."_s},
    {"TLS master key log", withStream(uR"({"tlsSettings":{"masterKeyLog":"/tmp/keys"}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.tlsSettings.masterKeyLog»: файл."_s},
    {"geodata nested", withTun(uR"("routing":{"geodata":"/tmp"})"_s),
     u"В настройке запрещено «routing.geodata»: файлы."_s},
    {"a rule file outside the lists it is dropped from",
     withTun(uR"("routing":{"rules":[{"sourceIP":["ext:x.dat:y"],"outboundTag":"p"}]})"_s),
     u"В настройке запрещён файл «ext:x.dat:y» («routing.rules[0].sourceIP»)."_s},
    {"a rule file hidden in a text list",
     withTun(
         uR"("routing":{"rules":[{"localIP":"geoip:private,EXT:x.dat:y","outboundTag":"p"}]})"_s),
     u"В настройке запрещён файл «EXT:x.dat:y» («routing.rules[0].localIP»)."_s},
    {"an IP file of a DNS server",
     withTun(uR"("dns":{"servers":[{"address":"1.1.1.1","unexpectedIPs":["ext-ip:x.dat:y"]}]})"_s),
     u"В настройке запрещён файл «ext-ip:x.dat:y» («dns.servers[0].unexpectedIPs»)."_s},
    // Listeners and sockets.
    {"a listener in an outbound",
     withTun(uR"("outbounds":[{"protocol":"freedom","listen":"0.0.0.0"}])"_s),
     u"В настройке запрещено «outbounds[0].listen»: приём соединений."_s},
    {"a domain socket transport", withStream(uR"({"dsSettings":{"path":"/run/x"}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.dsSettings»: Unix-сокет."_s},
    {"a Unix socket server",
     withSettings(u"vless"_s, uR"({"vnext":[{"address":"/run/x.sock","port":0}]})"_s),
     u"В настройке запрещён адрес «/run/x.sock» («outbounds[0].settings.vnext[0].address»)."_s},
    {"an abstract socket redirect", withSettings(u"freedom"_s, uR"({"redirect":"@x"})"_s),
     u"В настройке запрещён адрес «@x» («outbounds[0].settings.redirect»)."_s},
    {"ECH socket options", withStream(uR"({"tlsSettings":{"echSockopt":{"interface":"lo"}}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.tlsSettings.echSockopt»: параметр сокета."_s},
    {"environment nested", withTun(uR"("policy":{"env":{"A":"1"}})"_s),
     u"В настройке запрещено «policy.env»: окружение ядра."_s},
    {"bound to an interface", withStream(uR"({"sockopt":{"interface":"eth0"}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.sockopt.interface»: параметр сокета."_s},
    {"raw socket options",
     withStream(uR"({"sockopt":{"customSockopt":[{"level":"1","opt":"36","value":"1"}]}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.sockopt.customSockopt»: параметр сокета."_s},
    {"transparent proxy", withStream(uR"({"sockopt":{"tproxy":"tproxy"}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.sockopt.tproxy»: параметр сокета."_s},
    {"proxy protocol listener", withStream(uR"({"wsSettings":{"acceptProxyProtocol":true}})"_s),
     u"В настройке запрещено «outbounds[0].streamSettings.wsSettings.acceptProxyProtocol»: параметр сокета."_s},
    {"a socket option the schema does not hold", withStream(uR"({"sockopt":{"V6Only":true}})"_s),
     u"В настройке неизвестное поле «outbounds[0].streamSettings.sockopt.V6Only»."_s},
};

// Walks the table in order and expects two things of each row: that preparation fails, and that it
// fails with exactly the row's kind and text. The second is what gives the table its worth,
// because a document can be refused for a reason other than the one meant. A port of 70000, for
// instance, has to be reported as a value of the wrong kind, like the port written as the string
// "443", and not as an unknown field. To cover another refusal, add a row; the loop needs no
// change.
TEST(CoreSchema, RefusesWhatItDoesNotHoldWithItsPlaceAndReason) {
    for (const Refusal& r : refusals) {
        const auto prepared =
            CorePreparation::prepare({r.config, std::nullopt, true}, onThisMachine);
        // This has to come before error() is read, since a result that holds a value has no error
        // to compare. It is an ASSERT for that reason, and a failed ASSERT leaves the whole test
        // function, not just this turn of the loop: the first document wrongly accepted hides the
        // outcome of the rows after it. After mending such a row, run the test again before
        // trusting the rest of the table.
        ASSERT_FALSE(prepared.has_value()) << r.what;
        // Kind and text are checked in one comparison by building the failure the row expects.
        // Being an EXPECT, it lets the loop go on, so one run lists each row whose wording or kind
        // has drifted, as long as no document is accepted on the way. A change to a shared phrase,
        // such as the one for an address of this machine, therefore shows up as many failures at
        // once, and the labels tell which rows need the new text.
        EXPECT_EQ(prepared.error(), PrepareFailure(r.kind, r.text)) << r.what;
    }
}

}  // namespace
}  // namespace vesk::tunnel::coredocuments
