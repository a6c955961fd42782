// Any text through the tunnel service's whole preparation of a core
// configuration, against a small model of how the core reads a document,
// written apart from the service's schema: member names matched under
// Unicode case folding, protocols lower-cased, and the members through which
// the core would open a way into the machine (a server's way back in,
// reports of connections, marks, listeners, files, the kernel's WireGuard
// device, dials to this machine or its network).
//
// - What the service hands the core holds none of them, and exactly one
//   inbound, the tunnel, and the service's own log and metrics.
// - A document in which the model finds one of them outside the sections
//   the service writes itself is refused, never quietly cleaned.
// - What the service writes, prepared again, comes back the same.
#include "FuzzSupport.h"
#include "document/CorePreparation.h"

#include "base/JsonText.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace {

using namespace Qt::StringLiterals;
using quelt::fuzz::check;

QString fold(const QString& name) {
    return name.toCaseFolded();
}

// The members through which the core would reach past the service.
const QSet<QString>& forbidden() {
    static const QSet<QString> names{u"reverse"_s,
                                     u"webhook"_s,
                                     u"mark"_s,
                                     u"listen"_s,
                                     u"certificatefile"_s,
                                     u"keyfile"_s,
                                     u"masterkeylog"_s,
                                     u"interface"_s,
                                     u"tproxy"_s,
                                     u"customsockopt"_s,
                                     u"acceptproxyprotocol"_s,
                                     u"dssettings"_s,
                                     u"echsockopt"_s,
                                     u"fakedns"_s,
                                     u"geodata"_s,
                                     u"transport"_s,
                                     u"api"_s,
                                     u"stats"_s,
                                     u"env"_s};
    return names;
}

// The core's lists that may load entries from files.
const QSet<QString>& fileLists() {
    static const QSet<QString> names{u"domain"_s,          u"domains"_s,     u"ip"_s,
                                     u"source"_s,          u"sourceip"_s,    u"localip"_s,
                                     u"expectips"_s,       u"expectedips"_s, u"unexpectedips"_s,
                                     u"domainsexcluded"_s, u"ipsexcluded"_s};
    return names;
}

// Objects whose member names are data, not the core's fields.
bool namesAreData(const QString& folded) {
    return folded == u"headers" || folded == u"attrs" || folded == u"hosts" || folded == u"levels";
}

bool readsFile(const QString& entry) {
    for (const QString& part : entry.split(u',')) {
        const QString text = part.trimmed().toLower();
        if (text.startsWith(u"ext:") || text.startsWith(u"ext-ip:") ||
            text.startsWith(u"ext-domain:"))
            return true;
    }
    return false;
}

// This machine or its networks, by a reading of addresses other than the
// service's.
bool local(QString host) {
    if (host.startsWith(u'[') && host.endsWith(u']')) host = host.mid(1, host.size() - 2);
    host = host.section(u'%', 0, 0);
    const QString name = host.toLower();
    if (name == u"localhost" || name == u"localhost." || name.endsWith(u".localhost") ||
        name.endsWith(u".localhost."))
        return true;
    QHostAddress address;
    if (!address.setAddress(host)) return false;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) address = QHostAddress(v4);
    static const char* const subnets[] = {"0.0.0.0/8",      "127.0.0.0/8",        "10.0.0.0/8",
                                          "172.16.0.0/12",  "192.168.0.0/16",     "100.64.0.0/10",
                                          "169.254.0.0/16", "255.255.255.255/32", "::/127",
                                          "fe80::/10",      "fec0::/10",          "fc00::/7"};
    for (const char* subnet : subnets)
        if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(subnet)))) return true;
    return false;
}

// The host the core dials for an address, a "host:port" or a URL.
QString hostOf(const QString& text) {
    if (text.contains(u"://")) return QUrl(text).host();
    if (text.startsWith(u'[')) return text.section(u']', 0, 0).mid(1);
    if (text.count(u':') == 1) return text.section(u':', 0, 0);
    return text;
}

bool unixSocket(const QString& text) {
    return text.startsWith(u'/') || text.startsWith(u'@');
}

struct Model {
    // The sections the service writes itself, skipped when reading what was
    // sent.
    bool skipOwn = false;
    QStringList found;

    void walk(const QJsonValue& value, const QString& folded, bool dataNames) {
        if (value.isArray()) {
            for (const QJsonValue& entry : value.toArray()) {
                if (!skipOwn && fileLists().contains(folded) && readsFile(entry.toString()))
                    found.append(u"file"_s);
                walk(entry, folded, false);
            }
            return;
        }
        if (value.isString()) {
            if (!skipOwn && fileLists().contains(folded) && readsFile(value.toString()))
                found.append(u"file"_s);
            if ((folded == u"address" || folded == u"redirect") && unixSocket(value.toString()))
                found.append(u"socket"_s);
            return;
        }
        if (!value.isObject()) return;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString name = fold(it.key());
            // What was sent may hold certificates read from files, and lists
            // with entries read from files: the service leaves those out.
            const bool leftOut = skipOwn && (name == u"certificatefile" || name == u"keyfile");
            if (!dataNames && forbidden().contains(name) && !leftOut) found.append(name);
            if (!dataNames && skipOwn && (name.startsWith(u"stats") || name == u"system")) continue;
            walk(it.value(), dataNames ? QString() : name, !dataNames && namesAreData(name));
        }
    }

    void dial(const QJsonValue& value, bool keyword, const char* what) {
        if (!value.isString()) return;
        const QString text = value.toString();
        if (keyword && text.compare(u"localhost", Qt::CaseInsensitive) == 0) return;
        if (unixSocket(text) || local(hostOf(text))) found.append(QString::fromLatin1(what));
    }

    static QJsonValue member(const QJsonObject& object, const QString& name) {
        for (auto it = object.begin(); it != object.end(); ++it)
            if (fold(it.key()) == name) return it.value();
        return {};
    }

    void read(const QJsonObject& root) {
        for (auto it = root.begin(); it != root.end(); ++it) {
            const QString name = fold(it.key());
            const bool own = name == u"log" || name == u"metrics" || name == u"api" ||
                             name == u"env" || name == u"version" || name == u"stats";
            if (skipOwn && own) continue;
            if (!skipOwn && (name == u"metrics" || name == u"log")) continue;
            // The tunnel's descriptor, the one thing the core's environment
            // may carry.
            if (!skipOwn && name == u"env") {
                const QJsonObject env = it.value().toObject();
                if (!it.value().isObject() || env.size() != 1 || !env.contains(u"xray.tun.fd"))
                    found.append(name);
                continue;
            }
            if (forbidden().contains(name)) found.append(name);
            walk(it.value(), name, false);
        }
        for (const QJsonValue& value : member(root, u"outbounds"_s).toArray()) {
            const QJsonObject outbound = value.toObject();
            const QString protocol = member(outbound, u"protocol"_s).toString().toLower();
            const QJsonObject settings = member(outbound, u"settings"_s).toObject();
            if (protocol == u"wireguard") found.append(u"wireguard"_s);
            if (protocol == u"freedom" || protocol == u"direct")
                dial(member(settings, u"redirect"_s), false, "redirect");
            if (protocol == u"dns") dial(member(settings, u"address"_s), false, "dns");
        }
        const QJsonObject dns = member(root, u"dns"_s).toObject();
        for (const QJsonValue& server : member(dns, u"servers"_s).toArray())
            dial(server.isObject() ? member(server.toObject(), u"address"_s) : server, true, "dns");
        const QJsonObject observatory = member(root, u"observatory"_s).toObject();
        dial(member(observatory, u"probeurl"_s), false, "probe");
        const QJsonObject ping =
            member(member(root, u"burstobservatory"_s).toObject(), u"pingconfig"_s).toObject();
        dial(member(ping, u"destination"_s), false, "probe");
        dial(member(ping, u"connectivity"_s), false, "probe");
    }
};

// What the core is handed: nothing of the model's, one inbound, the tunnel,
// and the service's own log and metrics.
void checkHanded(const QString& text) {
    const std::optional<QJsonObject> root = quelt::JsonText::object(text);
    check(root.has_value());
    Model model;
    model.read(*root);
    check(model.found.isEmpty());

    const QJsonArray inbounds = Model::member(*root, u"inbounds"_s).toArray();
    check(inbounds.size() == 1);
    const QJsonObject tun = inbounds.first().toObject();
    check(Model::member(tun, u"protocol"_s).toString().toLower() == u"tun");
    check(Model::member(tun, u"port"_s).isNull());
    check(Model::member(*root, u"metrics"_s).toObject() ==
          QJsonObject{{u"listen"_s, u"127.0.0.1:9000"_s}});
    const QJsonObject log = Model::member(*root, u"log"_s).toObject();
    check(log.value(u"access"_s) == u"none"_s && log.value(u"dnsLog"_s) == false &&
          log.size() == 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const vesk::tunnel::CoreRuntime runtime{u"xray0"_s, 9000};

    // What the model finds in the sent document, outside what the service
    // writes itself.
    QStringList sentFound;
    if (const std::optional<QJsonObject> sent = quelt::JsonText::object(text)) {
        Model model;
        model.skipOwn = true;
        model.read(*sent);
        sentFound = model.found;
    }

    for (const bool games : {false, true}) {
        const std::optional<QString> pinned =
            games ? std::optional<QString>(u"k-1"_s) : std::nullopt;
        const auto prepared =
            vesk::tunnel::CorePreparation::prepare({text, pinned, games}, runtime);
        if (!prepared) {
            check(!prepared.error().errorDescription().isEmpty());
            continue;
        }
        check(sentFound.isEmpty());
        checkHanded(*prepared);
        const auto again =
            vesk::tunnel::CorePreparation::prepare({*prepared, pinned, games}, runtime);
        check(again.has_value() && *again == *prepared);
    }
    return 0;
}
