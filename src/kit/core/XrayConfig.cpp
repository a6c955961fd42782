#include "core/XrayConfig.h"

#include "base/Numbers.h"
#include "base/UrlParts.h"
#include "links/ShareKey.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <type_traits>

namespace quelt::XrayConfig {

namespace {

constexpr auto objectOf = &CoreDocument::objectOf;
constexpr auto textOf = &CoreDocument::textOf;
constexpr auto objectsOf = &CoreDocument::objectsOf;
constexpr auto textsOf = &CoreDocument::textsOf;

bool hasTag(const QJsonObject& rule, QStringView tag) {
    const QJsonValue value = rule.value(u"ruleTag");
    return value.isString() && value.toString() == tag;
}

bool isGamesRule(const QJsonObject& rule) {
    const QJsonValue tag = rule.value(u"ruleTag");
    return tag.isString() && tag.toString().startsWith(gamesRulePrefix);
}

// Balancer tag → its "selector" (empty when not an array of text); the first
// balancer of a tag wins.
QHash<QString, QStringList> selectorMap(const QJsonArray& balancers) {
    QHash<QString, QStringList> map;
    map.reserve(balancers.size());
    for (const QJsonValue& value : balancers) {
        const QJsonObject balancer = value.toObject();
        const std::optional<QString> tag = textOf(balancer.value(u"tag"));
        if (!tag || map.contains(*tag)) continue;
        map.insert(*tag, textsOf(balancer.value(u"selector")).value_or(QStringList{}));
    }
    return map;
}

// --- The text forms ----------------------------------------------------------

// A query over the text: its answer, or `empty` when the text does not read.
template <typename Query, typename Answer = std::invoke_result_t<Query, const CoreDocument&>>
Answer asked(const QString& config, Query query, Answer empty = {}) {
    const std::optional<CoreDocument> document = CoreDocument::parse(config);
    if (!document) return empty;
    return query(*document);
}

// An editor over the text: read, edit, write back (the input itself when
// the edit changed nothing).
template <typename Edit>
std::expected<QString, XrayFailure> edited(const QString& config, Edit edit) {
    std::optional<CoreDocument> document = CoreDocument::parse(config);
    if (!document) return std::unexpected(XrayFailure::unreadable());
    edit(*document);
    return document->write();
}

// An editor that never fails: anything amiss returns the input.
template <typename Edit>
QString editedOrSame(const QString& config, Edit edit) {
    std::optional<CoreDocument> document = CoreDocument::parse(config);
    if (!document) return config;
    edit(*document);
    return document->write().value_or(config);
}

}  // namespace

// --- Games balancer ----------------------------------------------------------

std::optional<GamesRoute> gamesRoute(const CoreDocument& config) {
    const std::optional<QJsonArray> rules = config.rules();
    if (!rules) return std::nullopt;

    // Only the first games rule counts, with or without a balancer.
    std::optional<QString> balancerTag;
    for (const QJsonValue& value : *rules) {
        const QJsonObject rule = value.toObject();
        if (!isGamesRule(rule)) continue;
        balancerTag = textOf(rule.value(u"balancerTag"));
        break;
    }
    if (!balancerTag) return std::nullopt;

    const std::optional<QJsonArray> balancers = config.balancers();
    if (!balancers) return std::nullopt;
    for (const QJsonValue& value : *balancers) {
        const QJsonObject balancer = value.toObject();
        if (textOf(balancer.value(u"tag")) != balancerTag) continue;
        std::optional<QStringList> selector = textsOf(balancer.value(u"selector"));
        if (!selector || selector->isEmpty()) return std::nullopt;
        return GamesRoute{*balancerTag, std::move(*selector),
                          textOf(balancer.value(u"fallbackTag"))};
    }
    return std::nullopt;
}

std::optional<GamesRoute> gamesRoute(const QString& config) {
    return asked(config, [](const CoreDocument& d) { return gamesRoute(d); });
}

QStringList balancerTags(const CoreDocument& config) {
    const std::optional<QJsonArray> balancers = config.balancers();
    if (!balancers) return {};
    QStringList tags;
    for (const QJsonValue& value : *balancers)
        if (std::optional<QString> tag = textOf(value.toObject().value(u"tag")))
            tags.append(std::move(*tag));
    return tags;
}

QStringList balancerTags(const QString& config) {
    return asked(config, [](const CoreDocument& d) { return balancerTags(d); });
}

QSet<QString> gamesEntrances(const CoreDocument& config) {
    const std::optional<QJsonObject> routing = config.routing();
    if (!routing) return {};
    const QJsonArray rules = objectsOf(routing->value(u"rules")).value_or(QJsonArray{});
    const QJsonArray balancers = objectsOf(routing->value(u"balancers")).value_or(QJsonArray{});
    const QHash<QString, QStringList> selectors = selectorMap(balancers);

    QSet<QString> gamesBalancers;
    for (auto it = selectors.cbegin(); it != selectors.cend(); ++it)
        if (it.key().startsWith(CoreVocabulary::gamesBalancer)) gamesBalancers.insert(it.key());
    if (const std::optional<GamesRoute> route = gamesRoute(config))
        gamesBalancers.insert(route->balancer);
    for (const QJsonValue& value : rules) {
        const QJsonObject rule = value.toObject();
        if (!isGamesRule(rule)) continue;
        if (std::optional<QString> balancer = textOf(rule.value(u"balancerTag")))
            gamesBalancers.insert(std::move(*balancer));
    }

    // Many rules share a few balancers: collect those first.
    QSet<QString> otherBalancers;
    for (const QJsonValue& value : rules) {
        const QJsonObject rule = value.toObject();
        std::optional<QString> balancer = textOf(rule.value(u"balancerTag"));
        if (!balancer || gamesBalancers.contains(*balancer) || isGamesRule(rule)) continue;
        otherBalancers.insert(std::move(*balancer));
    }
    QSet<QString> usedElsewhere;
    for (const QString& balancer : otherBalancers)
        for (const QString& entrance : selectors.value(balancer)) usedElsewhere.insert(entrance);

    QSet<QString> result;
    for (const QString& balancer : gamesBalancers)
        for (const QString& entrance : selectors.value(balancer))
            if (!usedElsewhere.contains(entrance)) result.insert(entrance);
    return result;
}

QSet<QString> gamesEntrances(const QString& config) {
    return asked(config, [](const CoreDocument& d) { return gamesEntrances(d); });
}

std::optional<QString> gamesVia(const GamesRoute& route, const std::optional<QString>& pick) {
    if (!pick) return std::nullopt;
    if (pick->isEmpty()) return route.fallback;
    return pick;
}

std::optional<QString> gamesVia(const GamesRoute& route, const std::optional<QString>& /*pinned*/,
                                const std::optional<QString>& pick) {
    return gamesVia(route, pick);
}

bool withoutGames(CoreDocument& config) {
    const std::optional<QJsonArray> rules = config.rules();
    if (!rules) return false;
    QJsonArray kept;
    for (const QJsonValue& value : *rules)
        if (!isGamesRule(value.toObject())) kept.append(value);
    if (kept.size() == rules->size()) return false;
    config.setRules(kept);
    return true;
}

std::expected<QString, XrayFailure> withoutGames(const QString& config) {
    return edited(config, [](CoreDocument& d) { withoutGames(d); });
}

// --- Pinned entrance -----------------------------------------------------------

bool pin(CoreDocument& config, const QString& to) {
    std::optional<QJsonArray> rules = config.rules();
    if (!rules) return false;
    const QJsonArray balancers = config.balancers().value_or(QJsonArray{});

    // Quick test over every balancer, also the later ones of a repeated tag.
    bool offered = false;
    for (const QJsonValue& value : balancers) {
        if (textsOf(value.toObject().value(u"selector")).value_or(QStringList{}).contains(to)) {
            offered = true;
            break;
        }
    }
    if (!offered) return false;

    const QHash<QString, QStringList> selectors = selectorMap(balancers);
    const auto offers = [&](const QString& balancer) {
        return selectors.value(balancer).contains(to);
    };

    bool ordinaryRuleOffers = false;
    for (const QJsonValue& value : *rules) {
        const QJsonObject rule = value.toObject();
        const std::optional<QString> balancer = textOf(rule.value(u"balancerTag"));
        if (balancer && !isGamesRule(rule) && offers(*balancer)) {
            ordinaryRuleOffers = true;
            break;
        }
    }
    if (!ordinaryRuleOffers) return false;

    for (qsizetype i = 0; i < rules->size(); ++i) {
        QJsonObject rule = rules->at(i).toObject();
        const std::optional<QString> balancer = textOf(rule.value(u"balancerTag"));
        if (!balancer) continue;
        if (isGamesRule(rule) && !offers(*balancer)) continue;
        rule.remove(u"balancerTag");
        rule.insert(u"outboundTag", to);
        rules->replace(i, rule);
    }
    config.setRules(*rules);
    return true;
}

std::expected<QString, XrayFailure> pin(const QString& config, const QString& to) {
    return edited(config, [&](CoreDocument& d) { pin(d, to); });
}

// --- Tunnel side -----------------------------------------------------------------

void putTunDescriptor(CoreDocument& config, qint32 fd) {
    QJsonObject env = objectOf(config.root().value(u"env")).value_or(QJsonObject{});
    env.insert(u"xray.tun.fd", Numbers::integer(fd));
    config.edit().insert(u"env", env);
}

std::expected<QString, XrayFailure> putTunDescriptor(const QString& config, qint32 fd) {
    return edited(config, [&](CoreDocument& d) { putTunDescriptor(d, fd); });
}

void phonePolicy(CoreDocument& config, int idleSeconds) {
    QJsonObject policy = objectOf(config.root().value(u"policy")).value_or(QJsonObject{});
    QJsonObject levels = objectOf(policy.value(u"levels")).value_or(QJsonObject{});
    QJsonObject level = objectOf(levels.value(u"0")).value_or(QJsonObject{});
    const std::array<std::pair<QStringView, int>, 3> defaults{{
        {u"connIdle", idleSeconds},
        {u"uplinkOnly", 1},
        {u"downlinkOnly", 1},
    }};
    for (const auto& [key, value] : defaults)
        if (!level.contains(key)) level.insert(key, value);
    levels.insert(u"0", level);
    policy.insert(u"levels", levels);
    config.edit().insert(u"policy", policy);
}

std::expected<QString, XrayFailure> phonePolicy(const QString& config, int idleSeconds) {
    return edited(config, [&](CoreDocument& d) { phonePolicy(d, idleSeconds); });
}

std::expected<void, XrayFailure> checkOnlyTunInbound(const CoreDocument& config) {
    const std::optional<QJsonArray> inbounds = config.inbounds();
    if (!inbounds) return {};
    for (const QJsonValue& value : *inbounds) {
        const QString protocol =
            textOf(value.toObject().value(u"protocol")).value_or(QStringLiteral("без протокола"));
        if (protocol != u"tun") return std::unexpected(XrayFailure::foreignInbound(protocol));
    }
    return {};
}

std::expected<void, XrayFailure> checkOnlyTunInbound(const QString& config) {
    const std::optional<CoreDocument> document = CoreDocument::parse(config);
    if (!document) return std::unexpected(XrayFailure::unreadable());
    return checkOnlyTunInbound(*document);
}

// --- Sites sent direct -------------------------------------------------------------

const QSet<QString>& headTags() {
    static const QSet<QString> tags{CoreVocabulary::dnsRule.toString(),
                                    CoreVocabulary::russianDnsRule.toString(),
                                    CoreVocabulary::checkRule.toString()};
    return tags;
}

namespace {

// The tag of the outbound the user's sites go to; appends "quelt-direct" to
// `outbounds` when none fits.
QString chooseDirectOutbound(QJsonArray& outbounds, bool& added) {
    added = false;
    for (const QJsonValue& value : outbounds) {
        const QJsonObject outbound = value.toObject();
        if (textOf(outbound.value(u"tag")) == CoreVocabulary::directOutbound &&
            textOf(outbound.value(u"protocol")) == u"freedom")
            return CoreVocabulary::directOutbound.toString();
    }
    for (const QJsonValue& value : outbounds) {
        const QJsonObject outbound = value.toObject();
        if (textOf(outbound.value(u"protocol")) != u"freedom" || outbound.contains(u"settings"))
            continue;
        // Only the first such outbound is considered, named or not.
        std::optional<QString> tag = textOf(outbound.value(u"tag"));
        if (tag && !tag->isEmpty()) return std::move(*tag);
        break;
    }
    const QString tag = CoreVocabulary::keptDirectOutbound.toString();
    outbounds.append(QJsonObject{{QStringLiteral("tag"), tag},
                                 {QStringLiteral("protocol"), QStringLiteral("freedom")}});
    added = true;
    return tag;
}

}  // namespace

void withDirect(CoreDocument& config, const QStringList& domains) {
    if (domains.isEmpty()) return;
    QJsonArray outbounds = config.outbounds().value_or(QJsonArray{});
    bool added = false;
    const QString direct = chooseDirectOutbound(outbounds, added);
    if (added) config.setOutbounds(outbounds);

    const QJsonObject routing = config.routing().value_or(QJsonObject{});
    const QJsonArray oldRules = objectsOf(routing.value(u"rules")).value_or(QJsonArray{});
    QJsonArray rules;
    for (const QJsonValue& value : oldRules)
        if (!hasTag(value.toObject(), userDirectTag)) rules.append(value);

    qsizetype at = 0;
    while (at < rules.size()) {
        const std::optional<QString> tag = textOf(rules.at(at).toObject().value(u"ruleTag"));
        if (!tag || !headTags().contains(*tag)) break;
        ++at;
    }

    QJsonArray domainList;
    for (const QString& domain : domains) domainList.append(QStringLiteral("domain:") + domain);
    rules.insert(at, QJsonObject{{QStringLiteral("type"), QStringLiteral("field")},
                                 {QStringLiteral("domain"), domainList},
                                 {QStringLiteral("outboundTag"), direct},
                                 {QStringLiteral("ruleTag"), userDirectTag.toString()}});
    config.setRules(rules);
}

std::expected<QString, XrayFailure> withDirect(const QString& config, const QStringList& domains) {
    if (domains.isEmpty()) return config;
    return edited(config, [&](CoreDocument& d) { withDirect(d, domains); });
}

bool hasRussianDirect(const CoreDocument& config) {
    const std::optional<QJsonArray> rules = config.rules();
    if (!rules) return false;
    for (const QJsonValue& value : *rules)
        if (hasTag(value.toObject(), CoreVocabulary::russianRule)) return true;
    return false;
}

bool hasRussianDirect(const QString& config) {
    return asked(config, [](const CoreDocument& d) { return hasRussianDirect(d); });
}

// --- Probe targets -----------------------------------------------------------------

namespace {

constexpr QStringView placeholderProtocol = CoreVocabulary::linkProtocol;

std::optional<int> portOf(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return Numbers::truncSaturating<int>(v.toDouble());
}

std::optional<Endpoint> endpointOf(const QJsonObject& settings) {
    const QJsonValue address = settings.value(u"address");
    const std::optional<int> port = portOf(settings.value(u"port"));
    if (!address.isString() || !port) return std::nullopt;
    return Endpoint{address.toString(), *port};
}

// A placeholder outbound carries a share link in place of core settings.
std::optional<Endpoint> placeholderEndpoint(const QJsonObject& settings) {
    const std::optional<QString> link = textOf(settings.value(u"link"));
    if (!link) return std::nullopt;
    std::expected<ShareKey, ShareKey::Failure> key = ShareKey::fromParsing(*link);
    if (!key) return std::nullopt;
    return Endpoint{std::move(key->host), key->port};
}

std::optional<Endpoint> outboundEndpoint(const QJsonObject& outbound, const QJsonObject& settings) {
    if (textOf(outbound.value(u"protocol")) == placeholderProtocol)
        return placeholderEndpoint(settings);
    if (const std::optional<QJsonArray> vnext = objectsOf(settings.value(u"vnext"));
        vnext && !vnext->isEmpty()) {
        if (std::optional<Endpoint> endpoint = endpointOf(vnext->first().toObject()))
            return endpoint;
    }
    return endpointOf(settings);
}

QMap<QString, Endpoint> endpointsIn(const QJsonArray& outbounds) {
    QMap<QString, Endpoint> map;
    for (const QJsonValue& value : outbounds) {
        const QJsonObject outbound = value.toObject();
        const std::optional<QString> tag = textOf(outbound.value(u"tag"));
        const std::optional<QJsonObject> settings = objectOf(outbound.value(u"settings"));
        if (!tag || !settings) continue;
        if (std::optional<Endpoint> endpoint = outboundEndpoint(outbound, *settings))
            map.insert(*tag, std::move(*endpoint));
    }
    return map;
}

std::optional<QString> streamTlsName(const QJsonObject& outbound, const QString& host) {
    const std::optional<QJsonObject> stream = objectOf(outbound.value(u"streamSettings"));
    if (!stream) return std::nullopt;
    const QString security = textOf(stream->value(u"security")).value_or(QString{}).toLower();
    QStringView settingsKey;
    if (security == u"reality") {
        settingsKey = u"realitySettings";
    } else if (security == u"tls") {
        settingsKey = u"tlsSettings";
    } else {
        return std::nullopt;
    }
    const std::optional<QJsonObject> settings = objectOf(stream->value(settingsKey));
    if (settings)
        if (std::optional<QString> name = textOf(settings->value(u"serverName"))) return name;
    return host;
}

}  // namespace

QMap<QString, Endpoint> endpoints(const CoreDocument& config) {
    return endpointsIn(config.outbounds().value_or(QJsonArray{}));
}

QMap<QString, Endpoint> endpoints(const QString& config) {
    return asked(config, [](const CoreDocument& d) { return endpoints(d); });
}

std::optional<QString> tlsName(const QString& ofLink, const QString& host) {
    const std::optional<UrlParts> url = UrlParts::parse(ofLink);
    if (!url) return std::nullopt;
    const auto item = [&](QStringView name) {
        const std::optional<UrlParts::QueryItem> found = url->firstQueryItem(name);
        return found ? found->value.value_or(QString{}) : QString{};
    };
    const QString security = item(u"security").toLower();
    const bool trojan = url->scheme.value_or(QString{}).toLower() == u"trojan";
    const bool usesTls =
        security == u"tls" || security == u"reality" || (trojan && security != u"none");
    if (!usesTls) return std::nullopt;
    const QString sni = item(u"sni");
    return sni.isEmpty() ? host : sni;
}

QMap<QString, ProbeTarget> probeTargets(const CoreDocument& config) {
    const QJsonArray outbounds = config.outbounds().value_or(QJsonArray{});
    const QMap<QString, Endpoint> ends = endpointsIn(outbounds);

    QMap<QString, ProbeTarget> targets;
    for (const QJsonValue& value : outbounds) {
        const QJsonObject outbound = value.toObject();
        const std::optional<QString> tag = textOf(outbound.value(u"tag"));
        if (!tag) continue;
        const auto end = ends.constFind(*tag);
        if (end == ends.cend()) continue;

        std::optional<QString> name;
        if (textOf(outbound.value(u"protocol")) == placeholderProtocol) {
            const std::optional<QJsonObject> settings = objectOf(outbound.value(u"settings"));
            if (settings)
                if (const std::optional<QString> link = textOf(settings->value(u"link")))
                    name = tlsName(*link, end->host);
        } else {
            name = streamTlsName(outbound, end->host);
        }
        if (name && name->isEmpty()) name.reset();
        targets.insert(*tag, ProbeTarget{end->host, end->port, std::move(name)});
    }
    return targets;
}

QMap<QString, ProbeTarget> probeTargets(const QString& config) {
    return asked(config, [](const CoreDocument& d) { return probeTargets(d); });
}

// --- Games routing rules -----------------------------------------------------------

namespace {

// The order every step walks the regions in.
constexpr std::array<QStringView, 4> regionOrder{u"ru", u"eu", u"asia", u"auto"};

bool isAsciiAlnum(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// An absolute folder path ending in "/" that does not climb out with "/../".
bool isFolder(const QString& entry) {
    return entry.size() >= 2 && entry.startsWith(u'/') && entry.endsWith(u'/') &&
           !entry.contains(u"/../");
}

// A process name: an ASCII letter or digit, then up to 63 ASCII letters,
// digits, spaces, dots, underscores, plus signs or hyphens; the whole entry.
bool isProcessName(const QString& entry) {
    if (entry.isEmpty() || entry.size() > 64 || !isAsciiAlnum(entry.front())) return false;
    for (const QChar c : entry) {
        const char16_t u = c.unicode();
        if (!isAsciiAlnum(c) && u != ' ' && u != '.' && u != '_' && u != '+' && u != '-')
            return false;
    }
    return true;
}

bool isProgram(const QString& entry) {
    return entry.endsWith(u'/') ? isFolder(entry) : isProcessName(entry);
}

QSet<QString> regionsAvailableIn(const CoreDocument& config,
                                 const std::optional<GamesRoute>& route) {
    if (!route) return {};
    QSet<QString> regions{QStringLiteral("auto"), QStringLiteral("ru")};
    const QStringList tags = balancerTags(config);
    if (tags.contains(CoreVocabulary::gamesEuropeBalancer)) regions.insert(QStringLiteral("eu"));
    if (tags.contains(CoreVocabulary::gamesAsiaBalancer)) regions.insert(QStringLiteral("asia"));
    return regions;
}

// Where new games rules go when no old one marks the place: after the first
// "quelt-ru-ip" rule, else before the first "quelt-main" rule, else the end.
qsizetype gamesRulesPlace(const QJsonArray& rules) {
    for (qsizetype i = 0; i < rules.size(); ++i)
        if (hasTag(rules.at(i).toObject(), CoreVocabulary::russianIpRule)) return i + 1;
    for (qsizetype i = 0; i < rules.size(); ++i)
        if (hasTag(rules.at(i).toObject(), CoreVocabulary::mainRule)) return i;
    return rules.size();
}

}  // namespace

const QMap<QString, QString>& regionRuleTags() {
    static const QMap<QString, QString> tags{
        {QStringLiteral("ru"), CoreVocabulary::gamesRussianRule.toString()},
        {QStringLiteral("eu"), CoreVocabulary::gamesEuropeRule.toString()},
        {QStringLiteral("asia"), CoreVocabulary::gamesAsiaRule.toString()},
        {QStringLiteral("auto"), gamesProcessRuleTag.toString()},
    };
    return tags;
}

QSet<QString> gameRegionsAvailable(const CoreDocument& config) {
    return regionsAvailableIn(config, gamesRoute(config));
}

QSet<QString> gameRegionsAvailable(const QString& config) {
    return asked(config, [](const CoreDocument& d) { return gameRegionsAvailable(d); });
}

bool withGameRoutes(CoreDocument& config, const QList<GameRoute>& routes) {
    const std::optional<GamesRoute> route = gamesRoute(config);
    const QSet<QString> available = regionsAvailableIn(config, route);

    QList<const GameRoute*> selected;
    for (const GameRoute& candidate : routes)
        if (available.contains(candidate.region) &&
            std::any_of(candidate.programs.cbegin(), candidate.programs.cend(), isProgram))
            selected.append(&candidate);
    if (selected.isEmpty() || !route) return false;

    const std::optional<QJsonArray> found = config.rules();
    if (!found) return false;
    const QJsonArray& rules = *found;

    const QMap<QString, QString>& ruleTags = regionRuleTags();
    std::array<QString, regionOrder.size()> tags;
    for (std::size_t r = 0; r < regionOrder.size(); ++r)
        tags[r] = ruleTags.value(regionOrder[r].toString());

    // Each region's list starts from its old rule's programs, taken as they are.
    std::array<QStringList, regionOrder.size()> lists;
    for (std::size_t r = 0; r < regionOrder.size(); ++r) {
        for (const QJsonValue& value : rules) {
            const QJsonObject rule = value.toObject();
            if (!hasTag(rule, tags[r])) continue;
            lists[r] = textsOf(rule.value(u"process")).value_or(QStringList{});
            break;
        }
    }

    for (std::size_t r = 0; r < regionOrder.size(); ++r) {
        for (const GameRoute* game : selected) {
            if (game->region != regionOrder[r]) continue;
            for (const QString& program : game->programs) {
                if (!isProgram(program)) continue;
                for (std::size_t other = 0; other < regionOrder.size(); ++other)
                    if (other != r) lists[other].removeAll(program);
                if (!lists[r].contains(program)) lists[r].append(program);
            }
        }
    }

    const auto isRegionRule = [&](const QJsonObject& rule) {
        const QString tag = textOf(rule.value(u"ruleTag")).value_or(QString{});
        return std::find(tags.cbegin(), tags.cend(), tag) != tags.cend();
    };
    QJsonArray kept;
    std::optional<qsizetype> oldPlace;
    for (const QJsonValue& value : rules) {
        if (isRegionRule(value.toObject())) {
            if (!oldPlace) oldPlace = kept.size();
        } else {
            kept.append(value);
        }
    }
    qsizetype at = oldPlace ? *oldPlace : gamesRulesPlace(kept);

    for (std::size_t r = 0; r < regionOrder.size(); ++r) {
        if (lists[r].isEmpty()) continue;
        QJsonObject rule{{QStringLiteral("type"), QStringLiteral("field")},
                         {QStringLiteral("process"), QJsonArray::fromStringList(lists[r])},
                         {QStringLiteral("ruleTag"), tags[r]}};
        const QStringView region = regionOrder[r];
        if (region == u"ru") {
            rule.insert(u"outboundTag", CoreVocabulary::directOutbound.toString());
        } else if (region == u"auto") {
            rule.insert(u"balancerTag", route->balancer);
        } else {
            rule.insert(u"balancerTag",
                        CoreVocabulary::gamesBalancerPrefix.toString() + region.toString());
        }
        kept.insert(at++, rule);
    }
    // Rules already as the routes want them: nothing to change.
    if (kept == rules) return false;
    config.setRules(kept);
    return true;
}

QString withGameRoutes(const QString& config, const QList<GameRoute>& routes) {
    return editedOrSame(config, [&](CoreDocument& d) { withGameRoutes(d, routes); });
}

namespace {

// Only folders count.
QStringList foldersOf(const QStringList& entries) {
    QStringList kept;
    for (const QString& entry : entries)
        if (isFolder(entry)) kept.append(entry);
    return kept;
}

}  // namespace

bool withGamePrograms(CoreDocument& config, const QStringList& folders, const QStringList& custom) {
    const QStringList keptFolders = foldersOf(folders);
    const QStringList keptCustom = foldersOf(custom);
    if (keptFolders.isEmpty() && keptCustom.isEmpty()) return false;

    std::optional<QJsonArray> found = config.rules();
    if (!found) return false;
    QJsonArray& rules = *found;

    for (qsizetype i = 0; i < rules.size(); ++i) {
        QJsonObject rule = rules.at(i).toObject();
        if (!hasTag(rule, gamesProcessRuleTag)) continue;
        std::optional<QStringList> process = textsOf(rule.value(u"process"));
        if (!process) break;  // a rule without programs is left beside a new one
        const qsizetype before = process->size();
        for (const QStringList* list : {&keptFolders, &keptCustom})
            for (const QString& entry : *list)
                if (!process->contains(entry)) process->append(entry);
        if (process->size() == before) return false;
        rule.insert(u"process", QJsonArray::fromStringList(*process));
        rules.replace(i, rule);
        config.setRules(rules);
        return true;
    }

    if (keptCustom.isEmpty()) return false;
    const std::optional<GamesRoute> route = gamesRoute(config);
    if (!route) return false;
    QStringList process;
    for (const QStringList* list : {&keptFolders, &keptCustom})
        for (const QString& entry : *list)
            if (!process.contains(entry)) process.append(entry);
    rules.insert(gamesRulesPlace(rules),
                 QJsonObject{{QStringLiteral("type"), QStringLiteral("field")},
                             {QStringLiteral("process"), QJsonArray::fromStringList(process)},
                             {QStringLiteral("balancerTag"), route->balancer},
                             {QStringLiteral("ruleTag"), gamesProcessRuleTag.toString()}});
    config.setRules(rules);
    return true;
}

QString withGamePrograms(const QString& config, const QStringList& folders,
                         const QStringList& custom) {
    // Nothing to add: the text is not read.
    if (foldersOf(folders).isEmpty() && foldersOf(custom).isEmpty()) return config;
    return editedOrSame(config, [&](CoreDocument& d) { withGamePrograms(d, folders, custom); });
}

QString withGameFolders(const QString& config, const QStringList& folders) {
    return withGamePrograms(config, folders, {});
}

}  // namespace quelt::XrayConfig
