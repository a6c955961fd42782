#include "CorePreparation.h"

#include "CoreKeys.h"
#include "CoreOutbounds.h"
#include "core/XrayConfig.h"

#include <QJsonArray>

namespace vesk::tunnel::CorePreparation {

using namespace Qt::StringLiterals;
namespace XrayConfig = quelt::XrayConfig;

namespace {

using Failed = std::unexpected<PrepareFailure>;

PrepareFailure fromXray(const quelt::XrayFailure& failure) {
    return PrepareFailure(failure.kind() == quelt::XrayFailure::Kind::foreignInbound
                              ? PrepareFailure::Kind::foreignInbound
                              : PrepareFailure::Kind::unreadable,
                          failure.errorDescription());
}

PrepareFailure unreadable() {
    return fromXray(quelt::XrayFailure::unreadable());
}

// A list entry that loads its data from a file beside the core.
bool namesFile(const QJsonValue& entry) {
    const QString text = entry.toString();
    return text.startsWith(u"ext:") || text.startsWith(u"ext-domain:") ||
           text.startsWith(u"ext-ip:");
}

// Drops the file entries of the named lists. False when a list that had
// entries is left empty: the object would then match more than it did.
bool dropFileEntries(QJsonObject& object, std::initializer_list<QStringView> keys) {
    for (QStringView key : keys) {
        const QJsonValue value = object.value(key);
        if (!value.isArray()) continue;
        const QJsonArray entries = value.toArray();
        QJsonArray kept;
        for (const QJsonValue& entry : entries)
            if (!namesFile(entry)) kept.append(entry);
        if (kept.size() == entries.size()) continue;
        if (kept.isEmpty()) return false;
        object.insert(key.toString(), kept);
    }
    return true;
}

QJsonArray withoutFileEntries(const QJsonArray& items, std::initializer_list<QStringView> keys) {
    QJsonArray out;
    for (const QJsonValue& item : items) {
        if (!item.isObject()) {
            out.append(item);
            continue;
        }
        QJsonObject object = item.toObject();
        if (dropFileEntries(object, keys)) out.append(object);
    }
    return out;
}

void nameTunnel(QJsonObject& config, const CoreRuntime& runtime) {
    QJsonArray inbounds = config.value(u"inbounds").toArray();
    for (qsizetype i = 0; i < inbounds.size(); ++i) {
        QJsonObject inbound = inbounds.at(i).toObject();
        // The service owns the interface: its name, which the core checks
        // against the descriptor it is handed, and its MTU, which the core
        // cannot change and must not read otherwise. The configuration's own
        // settings (addresses, routes, DNS, another MTU) are not the core's.
        inbound.insert(u"settings"_s,
                       QJsonObject{{u"MTU"_s, runtime.tunMtu}, {u"name"_s, runtime.tunName}});
        inbounds.replace(i, inbound);
    }
    if (!inbounds.isEmpty()) config.insert(u"inbounds"_s, inbounds);
}

QJsonObject markedStream(QJsonObject stream, quint32 mark) {
    QJsonObject sockopt = stream.value(u"sockopt").toObject();
    sockopt.insert(u"mark"_s, qint64(mark));
    stream.insert(u"sockopt"_s, sockopt);
    // XHTTP may download over a connection of its own, with its own settings.
    QJsonObject xhttp = stream.value(u"xhttpSettings").toObject();
    QJsonObject extra = xhttp.value(u"extra").toObject();
    if (extra.value(u"downloadSettings").isObject()) {
        extra.insert(u"downloadSettings"_s,
                     markedStream(extra.value(u"downloadSettings").toObject(), mark));
        xhttp.insert(u"extra"_s, extra);
        stream.insert(u"xhttpSettings"_s, xhttp);
    }
    return stream;
}

QJsonObject markedOutbound(QJsonObject outbound, quint32 mark) {
    QJsonObject stream = markedStream(outbound.value(u"streamSettings").toObject(), mark);
    QJsonObject tls = stream.value(u"tlsSettings").toObject();
    if (tls.contains(u"certificates")) {
        QJsonArray kept;
        for (const QJsonValue& certificate : tls.value(u"certificates").toArray()) {
            const QJsonObject entry = certificate.toObject();
            if (!entry.contains(u"certificateFile") && !entry.contains(u"keyFile"))
                kept.append(certificate);
        }
        tls.insert(u"certificates"_s, kept);
        stream.insert(u"tlsSettings"_s, tls);
    }
    outbound.insert(u"streamSettings"_s, stream);
    return outbound;
}

void markOutbounds(QJsonObject& config, quint32 mark) {
    QJsonArray outbounds = config.value(u"outbounds").toArray();
    for (qsizetype i = 0; i < outbounds.size(); ++i)
        if (outbounds.at(i).isObject())
            outbounds.replace(i, markedOutbound(outbounds.at(i).toObject(), mark));
    config.insert(u"outbounds"_s, outbounds);
}

void dropFiles(QJsonObject& config) {
    // The log goes nowhere but the core's own output, and never lists
    // connections or queries.
    const QString level = config.value(u"log").toObject().value(u"loglevel").toString();
    const bool knownLevel =
        QStringList{u"debug"_s, u"info"_s, u"warning"_s, u"error"_s, u"none"_s}.contains(level);
    config.insert(u"log"_s, QJsonObject{{u"access"_s, u"none"_s},
                                        {u"dnsLog"_s, false},
                                        {u"loglevel"_s, knownLevel ? level : u"warning"_s}});

    if (config.value(u"routing").isObject()) {
        QJsonObject routing = config.value(u"routing").toObject();
        if (routing.value(u"rules").isArray()) {
            routing.insert(u"rules"_s, withoutFileEntries(routing.value(u"rules").toArray(),
                                                          {u"domain", u"ip", u"source"}));
            config.insert(u"routing"_s, routing);
        }
    }
    if (config.value(u"dns").isObject()) {
        QJsonObject dns = config.value(u"dns").toObject();
        if (dns.value(u"hosts").isObject()) {
            QJsonObject hosts = dns.value(u"hosts").toObject();
            for (const QString& name : hosts.keys())
                if (namesFile(name)) hosts.remove(name);
            dns.insert(u"hosts"_s, hosts);
        }
        if (dns.value(u"servers").isArray()) {
            dns.insert(u"servers"_s, withoutFileEntries(dns.value(u"servers").toArray(),
                                                        {u"domains", u"expectIPs"}));
        }
        config.insert(u"dns"_s, dns);
    }
    config.remove(u"api"_s);
    config.remove(u"env"_s);
}

}  // namespace

std::expected<QString, PrepareFailure> prepare(const StartOptions& options,
                                               const CoreRuntime& runtime,
                                               std::optional<quelt::CoreDocument>* running) {
    // The names are checked on the text itself: the reader below keeps only
    // one of two members that the core would fold together.
    if (std::optional<PrepareFailure> refused = CoreKeys::checkNames(options.config.toUtf8()))
        return Failed(*refused);
    std::optional<quelt::CoreDocument> document = quelt::CoreDocument::parse(options.config);
    if (!document) return Failed(unreadable());
    std::expected<QJsonObject, PrepareFailure> kept = CoreKeys::confined(document->root());
    if (!kept) return Failed(kept.error());
    document->edit() = std::move(*kept);
    if (auto checked = XrayConfig::checkOnlyTunInbound(*document); !checked)
        return Failed(fromXray(checked.error()));

    if (!options.games) XrayConfig::withoutGames(*document);
    if (auto resolved = CoreOutbounds::resolve(*document); !resolved)
        return Failed(
            PrepareFailure(PrepareFailure::Kind::entrance, resolved.error().errorDescription()));
    if (options.pinned) XrayConfig::pin(*document, *options.pinned);

    QJsonObject& root = document->edit();
    nameTunnel(root, runtime);
    dropFiles(root);
    markOutbounds(root, runtime.mark);
    root.insert(u"metrics"_s,
                QJsonObject{{u"listen"_s, u"127.0.0.1:"_s + QString::number(runtime.metricsPort)}});

    std::expected<QString, quelt::XrayFailure> out = document->write();
    if (!out) return Failed(fromXray(out.error()));
    if (running) *running = std::move(document);
    return std::move(*out);
}

}  // namespace vesk::tunnel::CorePreparation
