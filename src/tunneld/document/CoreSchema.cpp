/*
 * Checks a whole core configuration, or a single outbound made from a link, against the schema and
 * returns it as the schema writes it. document() and linkOutbound() each set up one Reading, run a
 * shape over a Fields and then call finish(), which refuses the members the shape never asked for.
 * Success is therefore known only after finish(). The names that address checks rely on are
 * collected from the raw document before any member is read.
 */
#include "CoreSchema.h"

#include "CoreSchemaFields.h"
#include "CoreSchemaOutbounds.h"
#include "CoreSchemaRouting.h"

#include "core/XrayFailure.h"

#include <QJsonArray>

namespace vesk::tunnel::CoreSchema {

using namespace Qt::StringLiterals;

namespace {

// The tunnel inbound: the service names the interface and owns its
// addresses, routes and DNS.

void tunInbound(Fields& f) {
    // Taken only so that finish() does not refuse it as unknown: inbounds() has already checked
    // that it is exactly "tun".
    f.take(u"protocol");
    f.put(u"protocol", u"tun"_s);
    f.text(u"tag");
    // Read for its form only, since CorePreparation::tunInbound() replaces the whole object. A
    // member besides these two is refused.
    f.object(u"settings", [](Fields& f) {
        f.text(u"name");
        f.integer(u"MTU", 0, 65535);
    });
    f.object(u"sniffing", [](Fields& f) {
        f.boolean(u"enabled");
        f.choices(u"destOverride", {u"http", u"tls", u"quic"});
        f.geoList(u"domainsExcluded", Files::refused);
        f.geoList(u"ipsExcluded", Files::refused);
        f.boolean(u"metadataOnly");
        f.boolean(u"routeOnly");
    });
}

// Exactly one inbound, the tunnel.
void inbounds(Fields& f) {
    const std::optional<QJsonValue> value = f.take(u"inbounds");
    if (f.reading().failed()) return;
    if (!value || !value->isArray() || value->toArray().isEmpty())
        return f.reading().refuse(u"в настройке нет входа туннеля"_s);
    const QJsonArray entries = value->toArray();
    // Protocols are checked before the count, so that a tunnel followed by a "socks" inbound is
    // refused as a foreign inbound and not as one inbound too many. An entry that is no object has
    // no protocol here and is reported so.
    for (const QJsonValue& inbound : entries) {
        const QJsonValue protocol = inbound.toObject().value(u"protocol");
        if (!inbound.isObject() || protocol != u"tun"_s)
            return f.reading().refuse(
                quelt::XrayFailure::foreignInbound(protocol.isString() ? protocol.toString()
                                                                       : u"без протокола"_s)
                    .errorDescription(),
                PrepareFailure::Kind::foreignInbound);
    }
    if (entries.size() > 1) return f.reading().refuse(u"в настройке больше одного входа туннеля"_s);
    Fields tun(entries.first().toObject(), f.placeOf(u"inbounds") + u"[0]"_s, f.reading());
    tunInbound(tun);
    const QJsonObject written = tun.finish();
    // After a refusal finish() gives an empty object, which must not be written as the tunnel.
    if (f.reading().failed()) return;
    f.put(u"inbounds", QJsonArray{written});
}

void root(Fields& f) {
    inbounds(f);
    f.objects(u"outbounds", outboundShape);
    f.object(u"routing", routing);
    f.object(u"dns", dns);
    f.object(u"policy", policy);
    f.object(u"observatory", observatory);
    f.object(u"burstObservatory", burstObservatory);
    f.object(u"log", logSection);
    // The service's own: its metrics, the core's control API, its
    // environment. Counters are served to no one.
    for (QStringView section : {u"metrics", u"api", u"env", u"version", u"stats"})
        f.ignored(Name(section, section));
}

// The names the document's own resolver answers for, as the core will read
// them; an entry the schema refuses or leaves out is not read here.
void readHosts(const QJsonObject& document, LocalAddress::Names& names) {
    // Runs before any kind is checked: a "dns" or "hosts" that is no object turns into an empty
    // one and yields no names.
    const QJsonObject hosts = document.value(u"dns").toObject().value(u"hosts").toObject();
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        if (namesFile(it.key())) continue;
        QStringList answers;
        if (it.value().isString()) answers.append(it.value().toString());
        for (const QJsonValue& answer : it.value().toArray()) answers.append(answer.toString());
        names.addHost(it.key(), answers);
    }
}

}  // namespace

LocalAddress::Names names(const QJsonObject& document, const LocalAddress::Names& machine) {
    LocalAddress::Names names = machine;
    readHosts(document, names);
    return names;
}

std::expected<QJsonObject, PrepareFailure> document(const QJsonObject& client,
                                                    Placeholders placeholders,
                                                    const LocalAddress::Names& machine) {
    Reading reading;
    reading.placeholdersAllowed = placeholders == Placeholders::allowed;
    // Must be set before root() runs, since the address checks look hosts up in it.
    reading.names = names(client, machine);
    Fields fields(client, {}, reading);
    root(fields);
    const QJsonObject written = fields.finish();
    if (reading.failed())
        return std::unexpected(PrepareFailure(*reading.failureKind, reading.failureText));
    return written;
}

std::expected<QJsonObject, QString> linkOutbound(const QJsonObject& outbound,
                                                 const LocalAddress::Names& names) {
    Reading reading;
    // Makes refusals name the link's own members instead of paths. The failure's kind is dropped
    // on return; only its text goes back.
    reading.link = true;
    reading.names = names;
    Fields fields(outbound, {}, reading);
    outboundShape(fields);
    const QJsonObject written = fields.finish();
    if (reading.failed()) return std::unexpected(reading.failureText);
    return written;
}

}  // namespace vesk::tunnel::CoreSchema
