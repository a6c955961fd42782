/*
 * Reads the core's routing, DNS, policy, observatory and log sections member by member, stating
 * for each one the kind of value it may hold. Plain members are a single call on the Fields handed
 * in, and nested objects are read by helpers that get a Fields of their own. DNS servers, hosts
 * and policy levels are instead taken out, checked in a loop and put back as a rebuilt value.
 * These functions return nothing: a refusal is kept in the reading that outer and nested Fields
 * share, so loops that read nested objects must ask it whether to go on.
 */
#include "CoreSchemaRouting.h"

#include <QJsonArray>

namespace vesk::tunnel::CoreSchema {

using namespace Qt::StringLiterals;

// Routing.

namespace {

void rule(Fields& f) {
    f.text(u"type");
    f.text(u"ruleTag");
    f.text(u"outboundTag");
    f.text(u"balancerTag");
    f.geoList(u"domain", Files::dropped);
    f.geoList(u"domains", Files::refused);
    f.geoList(u"ip", Files::dropped);
    f.geoList(u"source", Files::dropped);
    f.geoList(u"sourceIP", Files::refused);
    f.geoList(u"localIP", Files::refused);
    f.textOrInteger(u"port");
    f.textOrInteger(u"sourcePort");
    f.textOrInteger(u"localPort");
    f.textOrList(u"network");
    f.textOrList(u"user");
    f.textOrList(u"inboundTag");
    f.textOrList(u"protocol");
    f.textMap(u"attrs");
    f.textOrList(u"process");
}

void balancer(Fields& f) {
    f.text(u"tag");
    f.textOrList(u"selector");
    f.text(u"fallbackTag");
    // Each lambda's own f hides the outer one, so its members are read from the nested object. The
    // lambdas capture nothing, so they cannot reach the outer Fields by mistake.
    f.object(u"strategy", [](Fields& f) {
        f.choice(u"type", {u"random", u"leastPing", u"leastLoad", u"roundRobin"});
        f.object(u"settings", [](Fields& f) {
            f.integer(u"expected", 0);
            f.textOrInteger(u"maxRTT");
            f.number(u"tolerance");
            f.list(u"baselines");
            f.objects(u"costs", [](Fields& f) {
                f.boolean(u"regexp");
                f.text(u"match");
                f.number(u"value");
            });
        });
    });
}

}  // namespace

// Checks shape only: whether a tag named by a rule belongs to an outbound or balancer is not
// looked at here. The three strategies are routing's own, not the transports' domainStrategies
// list.
void routing(Fields& f) {
    f.choice(u"domainStrategy", {u"AsIs", u"IPIfNonMatch", u"IPOnDemand"});
    f.objects(u"rules", rule);
    f.objects(u"balancers", balancer);
}

// DNS.

namespace {

void dnsServer(Fields& f) {
    f.dnsServer(u"address", true);
    f.port(u"port");
    f.geoList(u"domains", Files::dropped);
    f.geoList(u"expectIPs", Files::dropped);
    f.geoList(u"expectedIPs", Files::dropped);
    f.geoList(u"unexpectedIPs", Files::refused);
    f.boolean(u"skipFallback");
    f.text(u"queryStrategy");
    f.text(u"tag");
    f.integer(u"timeoutMs", 0);
    f.boolean(u"disableCache");
    f.boolean(u"finalQuery");
    f.text(u"clientIp");
}

// An entry is either a text or an object, and the accepted ones keep their order. Any refusal
// returns before put(), so "servers" is never written half read; an absent member is no failure.
void dnsServers(Fields& f) {
    const std::optional<QJsonValue> value = f.take(u"servers");
    if (!value) return;
    if (!value->isArray()) return f.refuseKind(u"servers");
    QJsonArray out;
    const QJsonArray entries = value->toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Names the entry in refusals by its index in the source, as in "servers[2]", so entries
        // left out earlier do not shift the number.
        const QString place = f.placeOf(u"servers") + u'[' + QString::number(i) + u']';
        const QJsonValue entry = entries.at(i);
        if (entry.isString()) {
            if (!f.dnsServerAllowed(place, entry.toString(), true)) return;
            out.append(entry);
            continue;
        }
        if (!entry.isObject())
            return f.reading().refuse(u"в настройке поле «%1» неверного вида"_s.arg(place));
        Fields server(entry.toObject(), place, f.reading());
        dnsServer(server);
        // finish() must come before both checks below: failure is asked first because it ends the
        // whole list, while a dropped server is only left out and the next one is read.
        const QJsonObject written = server.finish();
        if (f.reading().failed()) return;
        if (!server.dropped()) out.append(written);
    }
    f.put(u"servers", out);
}

// Each host maps to a text or to a list of texts; a value of another kind refuses the document.
void hosts(Fields& f) {
    const std::optional<QJsonValue> value = f.take(u"hosts");
    if (!value) return;
    if (!value->isObject()) return f.refuseKind(u"hosts");
    QJsonObject out;
    const QJsonObject map = value->toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // A list of names read from a file: left out.
        if (namesFile(it.key())) continue;
        // toArray() gives an empty array for anything that is not one, so the loop then does
        // nothing and the flag stays false. An empty list passes; ["a", 1] does not.
        bool texts = it.value().isArray();
        for (const QJsonValue& entry : it.value().toArray()) texts = texts && entry.isString();
        if (!it.value().isString() && !texts)
            return f.reading().refuse(u"в настройке поле «%1» неверного вида"_s.arg(
                f.placeOf(u"hosts") + u'.' + it.key()));
        out.insert(it.key(), it.value());
    }
    f.put(u"hosts", out);
}

}  // namespace

// A refusal in dnsServers() or hosts() does not stop the calls after it; the reading remembers it.
void dns(Fields& f) {
    dnsServers(f);
    hosts(f);
    f.text(u"clientIp");
    f.text(u"tag");
    f.text(u"queryStrategy");
    f.boolean(u"disableCache");
    f.boolean(u"disableFallback");
    f.boolean(u"disableFallbackIfMatch");
}

// Policy, measurements, the log.

namespace {

void policyLevel(Fields& f) {
    f.integer(u"handshake", 0);
    f.integer(u"connIdle", 0);
    f.integer(u"uplinkOnly", 0);
    f.integer(u"downlinkOnly", 0);
    // The one limit here whose lower bound is below zero: -1 is accepted.
    f.integer(u"bufferSize", -1);
    // Counters are served by no one: the service keeps the core's off.
    f.ignored(u"statsUserUplink");
    f.ignored(u"statsUserDownlink");
    f.ignored(u"statsUserOnline");
}

}  // namespace

// Levels are an object keyed by number, so the keys are data and are checked here instead of being
// listed as known names.
void policy(Fields& f) {
    const std::optional<QJsonValue> levels = f.take(u"levels");
    if (levels) {
        if (!levels->isObject()) return f.refuseKind(u"levels");
        QJsonObject out;
        const QJsonObject map = levels->toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QString place = f.placeOf(u"levels") + u'.' + it.key();
            // One to nine ASCII digits, which keeps the number below 1000000000 and within 32
            // bits. "0" and "007" pass; "", "-1" and "1a" are refused as unknown fields.
            bool digits = !it.key().isEmpty() && it.key().size() <= 9;
            for (QChar c : it.key()) digits = digits && c >= u'0' && c <= u'9';
            if (!digits)
                return f.reading().refuse(u"в настройке неизвестное поле «%1»"_s.arg(place));
            if (!it.value().isObject())
                return f.reading().refuse(u"в настройке поле «%1» неверного вида"_s.arg(place));
            Fields level(it.value().toObject(), place, f.reading());
            policyLevel(level);
            const QJsonObject written = level.finish();
            if (f.reading().failed()) return;
            out.insert(it.key(), written);
        }
        f.put(u"levels", out);
    }
    // Only counters' switches.
    f.ignored(u"system");
}

void observatory(Fields& f) {
    f.list(u"subjectSelector");
    f.probeUrl(u"probeURL");
    f.probeUrl({u"probeUrl", u"probeURL"});
    f.textOrInteger(u"probeInterval");
    f.boolean(u"enableConcurrency");
}

// Unlike the plain observatory, the probe's addresses and timing sit in a nested "pingConfig".
void burstObservatory(Fields& f) {
    f.list(u"subjectSelector");
    f.object(u"pingConfig", [](Fields& f) {
        f.probeUrl(u"destination");
        f.probeUrl(u"connectivity");
        f.textOrInteger(u"interval");
        f.integer(u"sampling", 0);
        f.textOrInteger(u"timeout");
    });
}

void logSection(Fields& f) {
    f.choice(u"loglevel", {u"debug", u"info", u"warning", u"error", u"none"});
    // Where the core writes its log is the service's to say.
    f.ignored(u"access");
    f.ignored(u"error");
    f.ignored(u"dnsLog");
    f.ignored(u"maskAddress");
}

}  // namespace vesk::tunnel::CoreSchema
