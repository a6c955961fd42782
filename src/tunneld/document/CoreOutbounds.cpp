#include "CoreOutbounds.h"

#include "LinkOutbound.h"
#include "core/CoreVocabulary.h"

#include <QJsonArray>
#include <QStringList>

namespace vesk::tunnel::CoreOutbounds {

using namespace Qt::StringLiterals;
namespace CoreVocabulary = quelt::CoreVocabulary;

namespace {

using Failed = std::unexpected<ResolveFailure>;

// Compared as JSON values, made once rather than for every entry.
bool hasTagged(const QJsonArray& items, const QString& tag) {
    const QJsonValue wanted(tag);
    for (const QJsonValue& item : items)
        if (item.toObject().value(u"tag") == wanted) return true;
    return false;
}

// Points every rule that names the outbound "proxy" at `entrance`, or at the
// balancer "proxy" when `entrance` is empty.
QJsonArray pointedRules(const QJsonArray& rules, const QString& entrance) {
    QJsonArray out;
    for (const QJsonValue& value : rules) {
        QJsonObject rule = value.toObject();
        if (!value.isObject() ||
            rule.value(u"outboundTag") != CoreVocabulary::proxyOutbound.toString()) {
            out.append(value);
            continue;
        }
        if (entrance.isEmpty()) {
            rule.remove(u"outboundTag"_s);
            rule.insert(u"balancerTag"_s, balancerTag());
        } else {
            rule.insert(u"outboundTag"_s, entrance);
        }
        out.append(rule);
    }
    return out;
}

void provideProxy(QJsonObject& config, const QStringList& tags, const QJsonArray& tagList) {
    const QJsonArray outbounds = config.value(u"outbounds").toArray();
    if (hasTagged(outbounds, CoreVocabulary::proxyOutbound.toString())) return;

    QJsonObject routing = config.value(u"routing").toObject();
    if (!config.value(u"routing").isObject()) return;
    const bool several = tags.size() > 1;
    if (config.value(u"routing").toObject().value(u"rules").isArray())
        routing.insert(u"rules"_s, pointedRules(routing.value(u"rules").toArray(),
                                                several ? QString{} : tags.first()));
    if (several) {
        QJsonArray balancers = routing.value(u"balancers").toArray();
        if (!hasTagged(balancers, balancerTag())) {
            balancers.append(QJsonObject{{u"selector"_s, tagList},
                                         {u"strategy"_s, QJsonObject{{u"type"_s, u"leastPing"_s}}},
                                         {u"tag"_s, balancerTag()}});
            routing.insert(u"balancers"_s, balancers);
        }
    }
    config.insert(u"routing"_s, routing);
}

// The core measures the entrances only when asked to; the latency balancer
// and the application's server list both read these measurements.
void observeEntrances(QJsonObject& config, const QJsonArray& tagList) {
    if (config.contains(u"observatory")) return;
    config.insert(u"observatory"_s,
                  QJsonObject{{u"enableConcurrency"_s, true}, {u"subjectSelector"_s, tagList}});
}

}  // namespace

QString balancerTag() {
    return CoreVocabulary::proxyOutbound.toString();
}

namespace {

// True when the configuration had placeholders and was resolved.
std::expected<bool, ResolveFailure> resolveIn(QJsonObject& config,
                                              const LocalAddress::Names& names) {
    const QJsonValue outboundsValue = config.value(u"outbounds");
    if (!outboundsValue.isArray()) return false;

    QJsonArray outbounds = outboundsValue.toArray();
    // Compared as a JSON value, made once rather than for every outbound.
    const QJsonValue linkProtocol(CoreVocabulary::linkProtocol.toString());
    QStringList tags;
    for (qsizetype i = 0; i < outbounds.size(); ++i) {
        const QJsonValue entry = outbounds.at(i);
        if (!entry.isObject()) continue;
        const QJsonObject placeholder = entry.toObject();
        if (placeholder.value(u"protocol") != linkProtocol) continue;
        const QJsonValue tagValue = placeholder.value(u"tag");
        if (!tagValue.isString()) return Failed(ResolveFailure(ResolveFailure::Kind::noTag, {}));
        const QString tag = tagValue.toString();
        const QJsonObject settings = placeholder.value(u"settings").toObject();
        // The name the panel shows the key under; the link's own without one.
        const QString name = settings.value(u"name").toString();
        const QJsonValue link = settings.value(u"link");
        if (!link.isString())
            return Failed(ResolveFailure(ResolveFailure::Kind::unreadableLink, name));
        std::expected<QJsonObject, ResolveFailure> made =
            LinkOutbound::outbound(tag, link.toString(), name, names);
        if (!made) return Failed(made.error());
        outbounds.replace(i, *made);
        tags.append(tag);
    }
    if (tags.isEmpty()) return false;

    // One list for the balancer and the observatory, shared by both.
    const QJsonArray tagList = QJsonArray::fromStringList(tags);
    config.insert(u"outbounds"_s, outbounds);
    provideProxy(config, tags, tagList);
    observeEntrances(config, tagList);
    return true;
}

}  // namespace

std::expected<void, ResolveFailure> resolve(QJsonObject& config, const LocalAddress::Names& names) {
    if (auto done = resolveIn(config, names); !done) return Failed(done.error());
    return {};
}

std::expected<void, ResolveFailure> resolve(quelt::CoreDocument& config,
                                            const LocalAddress::Names& names) {
    // Worked on a copy, so that a failure leaves the document as it was and
    // a configuration without placeholders stays unedited.
    QJsonObject root = config.root();
    const std::expected<bool, ResolveFailure> done = resolveIn(root, names);
    if (!done) return Failed(done.error());
    if (*done) config.edit() = std::move(root);
    return {};
}

std::expected<QString, ResolveFailure> resolve(const QString& config) {
    std::optional<quelt::CoreDocument> document = quelt::CoreDocument::parse(config);
    if (!document) return Failed(ResolveFailure(ResolveFailure::Kind::unreadableConfig, {}));
    if (auto done = resolve(*document); !done) return Failed(done.error());
    std::expected<QString, quelt::XrayFailure> text = document->write();
    if (!text) return Failed(ResolveFailure(ResolveFailure::Kind::unreadableConfig, {}));
    return std::move(*text);
}

}  // namespace vesk::tunnel::CoreOutbounds
