#include "core/XrayConfig.h"

#include "base/JsonText.h"
#include "base/Numbers.h"
#include "base/UrlParts.h"
#include "links/ShareKey.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <array>

namespace quelt::XrayConfig {

namespace {

// --- Lenient navigation ----------------------------------------------------

std::optional<QJsonObject> objectOf(const QJsonValue& v) {
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

std::optional<QString> textOf(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

// An array whose every element is an object.
std::optional<QJsonArray> objectsOf(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    QJsonArray array = v.toArray();
    for (const QJsonValue& element : array)
        if (!element.isObject()) return std::nullopt;
    return array;
}

// An array whose every element is text.
std::optional<QStringList> textsOf(const QJsonValue& v) {
    if (!v.isArray()) return std::nullopt;
    const QJsonArray array = v.toArray();
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString()) return std::nullopt;
        texts.append(element.toString());
    }
    return texts;
}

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

// --- Reading and writing back ----------------------------------------------

// The read of the text asked about last, on this thread. The connection
// model and the booster ask several questions of one configuration in a row;
// reading 100 KB again for each costs far more than comparing the text. The
// text is compared whole (a shared copy compares at once), so an equal text
// finds the read and a changed one never does.
struct LastRead {
    QString text;
    std::optional<QJsonObject> root;
    bool filled = false;
};

std::optional<QJsonObject> readObject(const QString& config) {
    thread_local LastRead last;
    if (last.filled && last.text.size() == config.size() && last.text == config) return last.root;
    last.root = JsonText::object(config);
    last.text = config;
    last.filled = true;
    return last.root;
}

std::expected<QJsonObject, XrayFailure> readForEdit(const QString& config) {
    std::optional<QJsonObject> root = readObject(config);
    if (!root) return std::unexpected(XrayFailure::unreadable());
    return std::move(*root);
}

std::expected<QString, XrayFailure> writeBack(const QJsonObject& root) {
    std::optional<QString> text = JsonText::compact(root);
    if (!text) return std::unexpected(XrayFailure::unwritable());
    return std::move(*text);
}

// A configuration's "routing" object with its "rules", the part every rule
// editor works on. Absent unless "routing" is an object and "rules" a list of
// objects: an editor then leaves the configuration as it is.
struct RoutingRules {
    QJsonObject routing;
    QJsonArray rules;
};

std::optional<RoutingRules> routingRulesIn(const QJsonObject& root) {
    std::optional<QJsonObject> routing = objectOf(root.value(u"routing"));
    if (!routing) return std::nullopt;
    std::optional<QJsonArray> rules = objectsOf(routing->value(u"rules"));
    if (!rules) return std::nullopt;
    return RoutingRules{std::move(*routing), std::move(*rules)};
}

// Puts the rules back into "routing" and "routing" into the root.
void putRules(QJsonObject& root, QJsonObject routing, const QJsonArray& rules) {
    routing.insert(u"rules", rules);
    root.insert(u"routing", routing);
}

// --- Games balancer on a read document -------------------------------------

std::optional<GamesRoute> gamesRouteIn(const QJsonObject& root) {
    const std::optional<RoutingRules> found = routingRulesIn(root);
    if (!found) return std::nullopt;
    const auto& [routing, rules] = *found;

    // Only the first games rule counts, with or without a balancer.
    std::optional<QString> balancerTag;
    for (const QJsonValue& value : rules) {
        const QJsonObject rule = value.toObject();
        if (!isGamesRule(rule)) continue;
        balancerTag = textOf(rule.value(u"balancerTag"));
        break;
    }
    if (!balancerTag) return std::nullopt;

    const std::optional<QJsonArray> balancers = objectsOf(routing.value(u"balancers"));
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

QStringList balancerTagsIn(const QJsonObject& root) {
    const std::optional<QJsonObject> routing = objectOf(root.value(u"routing"));
    if (!routing) return {};
    const std::optional<QJsonArray> balancers = objectsOf(routing->value(u"balancers"));
    if (!balancers) return {};
    QStringList tags;
    for (const QJsonValue& value : *balancers)
        if (std::optional<QString> tag = textOf(value.toObject().value(u"tag")))
            tags.append(std::move(*tag));
    return tags;
}

}  // namespace

// --- Games balancer ----------------------------------------------------------

std::optional<GamesRoute> gamesRoute(const QString& config) {
    const std::optional<QJsonObject> root = readObject(config);
    if (!root) return std::nullopt;
    return gamesRouteIn(*root);
}

QStringList balancerTags(const QString& config) {
    const std::optional<QJsonObject> root = readObject(config);
    if (!root) return {};
    return balancerTagsIn(*root);
}

QSet<QString> gamesEntrances(const QString& config) {
    const std::optional<QJsonObject> root = readObject(config);
    if (!root) return {};
    const std::optional<QJsonObject> routing = objectOf(root->value(u"routing"));
    if (!routing) return {};
    const QJsonArray rules = objectsOf(routing->value(u"rules")).value_or(QJsonArray{});
    const QJsonArray balancers = objectsOf(routing->value(u"balancers")).value_or(QJsonArray{});
    const QHash<QString, QStringList> selectors = selectorMap(balancers);

    QSet<QString> gamesBalancers;
    for (auto it = selectors.cbegin(); it != selectors.cend(); ++it)
        if (it.key().startsWith(u"games")) gamesBalancers.insert(it.key());
    if (const std::optional<GamesRoute> route = gamesRouteIn(*root))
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

std::optional<QString> gamesVia(const GamesRoute& route, const std::optional<QString>& pick) {
    if (!pick) return std::nullopt;
    if (pick->isEmpty()) return route.fallback;
    return pick;
}

std::optional<QString> gamesVia(const GamesRoute& route, const std::optional<QString>& /*pinned*/,
                                const std::optional<QString>& pick) {
    return gamesVia(route, pick);
}

std::expected<QString, XrayFailure> withoutGames(const QString& config) {
    std::expected<QJsonObject, XrayFailure> root = readForEdit(config);
    if (!root) return std::unexpected(root.error());
    const std::optional<RoutingRules> found = routingRulesIn(*root);
    if (!found) return config;
    const auto& [routing, rules] = *found;

    QJsonArray kept;
    for (const QJsonValue& value : rules)
        if (!isGamesRule(value.toObject())) kept.append(value);
    if (kept.size() == rules.size()) return config;

    putRules(*root, routing, kept);
    return writeBack(*root);
}

// --- Pinned entrance -----------------------------------------------------------

std::expected<QString, XrayFailure> pin(const QString& config, const QString& to) {
    std::expected<QJsonObject, XrayFailure> root = readForEdit(config);
    if (!root) return std::unexpected(root.error());
    std::optional<RoutingRules> found = routingRulesIn(*root);
    if (!found) return config;
    auto& [routing, rules] = *found;
    const QJsonArray balancers = objectsOf(routing.value(u"balancers")).value_or(QJsonArray{});

    // Quick test over every balancer, also the later ones of a repeated tag.
    bool offered = false;
    for (const QJsonValue& value : balancers) {
        if (textsOf(value.toObject().value(u"selector")).value_or(QStringList{}).contains(to)) {
            offered = true;
            break;
        }
    }
    if (!offered) return config;

    const QHash<QString, QStringList> selectors = selectorMap(balancers);
    const auto offers = [&](const QString& balancer) {
        return selectors.value(balancer).contains(to);
    };

    bool ordinaryRuleOffers = false;
    for (const QJsonValue& value : rules) {
        const QJsonObject rule = value.toObject();
        const std::optional<QString> balancer = textOf(rule.value(u"balancerTag"));
        if (balancer && !isGamesRule(rule) && offers(*balancer)) {
            ordinaryRuleOffers = true;
            break;
        }
    }
    if (!ordinaryRuleOffers) return config;

    for (qsizetype i = 0; i < rules.size(); ++i) {
        QJsonObject rule = rules.at(i).toObject();
        const std::optional<QString> balancer = textOf(rule.value(u"balancerTag"));
        if (!balancer) continue;
        if (isGamesRule(rule) && !offers(*balancer)) continue;
        rule.remove(u"balancerTag");
        rule.insert(u"outboundTag", to);
        rules.replace(i, rule);
    }
    putRules(*root, routing, rules);
    return writeBack(*root);
}

// --- Tunnel side -----------------------------------------------------------------

std::expected<QString, XrayFailure> putTunDescriptor(const QString& config, qint32 fd) {
    std::expected<QJsonObject, XrayFailure> root = readForEdit(config);
    if (!root) return std::unexpected(root.error());
    QJsonObject env = objectOf(root->value(u"env")).value_or(QJsonObject{});
    env.insert(u"xray.tun.fd", Numbers::integer(fd));
    root->insert(u"env", env);
    return writeBack(*root);
}

std::expected<QString, XrayFailure> phonePolicy(const QString& config, int idleSeconds) {
    std::expected<QJsonObject, XrayFailure> root = readForEdit(config);
    if (!root) return std::unexpected(root.error());
    QJsonObject policy = objectOf(root->value(u"policy")).value_or(QJsonObject{});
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
    root->insert(u"policy", policy);
    return writeBack(*root);
}

std::expected<void, XrayFailure> checkOnlyTunInbound(const QString& config) {
    std::expected<QJsonObject, XrayFailure> root = readForEdit(config);
    if (!root) return std::unexpected(root.error());
    const std::optional<QJsonArray> inbounds = objectsOf(root->value(u"inbounds"));
    if (!inbounds) return {};
    for (const QJsonValue& value : *inbounds) {
        const QString protocol =
            textOf(value.toObject().value(u"protocol")).value_or(QStringLiteral("без протокола"));
        if (protocol != u"tun") return std::unexpected(XrayFailure::foreignInbound(protocol));
    }
    return {};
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

std::expected<QString, XrayFailure> withDirect(const QString& config, const QStringList& domains) {
    if (domains.isEmpty()) return config;
    std::expected<QJsonObject, XrayFailure> root = readForEdit(config);
    if (!root) return std::unexpected(root.error());

    QJsonArray outbounds = objectsOf(root->value(u"outbounds")).value_or(QJsonArray{});
    bool added = false;
    const QString direct = chooseDirectOutbound(outbounds, added);
    if (added) root->insert(u"outbounds", outbounds);

    const QJsonObject routing = objectOf(root->value(u"routing")).value_or(QJsonObject{});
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
    putRules(*root, routing, rules);
    return writeBack(*root);
}

bool hasRussianDirect(const QString& config) {
    const std::optional<QJsonObject> root = readObject(config);
    if (!root) return false;
    const std::optional<RoutingRules> found = routingRulesIn(*root);
    if (!found) return false;
    for (const QJsonValue& value : found->rules)
        if (hasTag(value.toObject(), CoreVocabulary::russianRule)) return true;
    return false;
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

QMap<QString, Endpoint> endpoints(const QString& config) {
    const std::optional<QJsonObject> root = readObject(config);
    if (!root) return {};
    return endpointsIn(objectsOf(root->value(u"outbounds")).value_or(QJsonArray{}));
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

QMap<QString, ProbeTarget> probeTargets(const QString& config) {
    const std::optional<QJsonObject> root = readObject(config);
    if (!root) return {};
    const QJsonArray outbounds = objectsOf(root->value(u"outbounds")).value_or(QJsonArray{});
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

QSet<QString> regionsAvailableIn(const QJsonObject& root, const std::optional<GamesRoute>& route) {
    if (!route) return {};
    QSet<QString> regions{QStringLiteral("auto"), QStringLiteral("ru")};
    const QStringList tags = balancerTagsIn(root);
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

QSet<QString> gameRegionsAvailable(const QString& config) {
    const std::optional<QJsonObject> root = readObject(config);
    if (!root) return {};
    return regionsAvailableIn(*root, gamesRouteIn(*root));
}

QString withGameRoutes(const QString& config, const QList<GameRoute>& routes) {
    const std::optional<QJsonObject> parsed = readObject(config);
    if (!parsed) return config;
    QJsonObject root = *parsed;
    const std::optional<GamesRoute> route = gamesRouteIn(root);
    const QSet<QString> available = regionsAvailableIn(root, route);

    QList<const GameRoute*> selected;
    for (const GameRoute& candidate : routes)
        if (available.contains(candidate.region) &&
            std::any_of(candidate.programs.cbegin(), candidate.programs.cend(), isProgram))
            selected.append(&candidate);
    if (selected.isEmpty() || !route) return config;

    const std::optional<RoutingRules> found = routingRulesIn(root);
    if (!found) return config;
    const auto& [routing, rules] = *found;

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
    if (kept == rules) return config;

    putRules(root, routing, kept);
    return JsonText::compact(root).value_or(config);
}

QString withGamePrograms(const QString& config, const QStringList& folders,
                         const QStringList& custom) {
    QStringList keptFolders;
    for (const QString& entry : folders)
        if (isFolder(entry)) keptFolders.append(entry);
    QStringList keptCustom;
    for (const QString& entry : custom)
        if (isFolder(entry)) keptCustom.append(entry);
    if (keptFolders.isEmpty() && keptCustom.isEmpty()) return config;

    const std::optional<QJsonObject> parsed = readObject(config);
    if (!parsed) return config;
    QJsonObject root = *parsed;
    std::optional<RoutingRules> found = routingRulesIn(root);
    if (!found) return config;
    auto& [routing, rules] = *found;

    for (qsizetype i = 0; i < rules.size(); ++i) {
        QJsonObject rule = rules.at(i).toObject();
        if (!hasTag(rule, gamesProcessRuleTag)) continue;
        std::optional<QStringList> process = textsOf(rule.value(u"process"));
        if (!process) break;  // a rule without programs is left beside a new one
        const qsizetype before = process->size();
        for (const QStringList* list : {&keptFolders, &keptCustom})
            for (const QString& entry : *list)
                if (!process->contains(entry)) process->append(entry);
        if (process->size() == before) return config;
        rule.insert(u"process", QJsonArray::fromStringList(*process));
        rules.replace(i, rule);
        putRules(root, routing, rules);
        return JsonText::compact(root).value_or(config);
    }

    if (keptCustom.isEmpty()) return config;
    const std::optional<GamesRoute> route = gamesRouteIn(root);
    if (!route) return config;
    QStringList process;
    for (const QStringList* list : {&keptFolders, &keptCustom})
        for (const QString& entry : *list)
            if (!process.contains(entry)) process.append(entry);
    rules.insert(gamesRulesPlace(rules),
                 QJsonObject{{QStringLiteral("type"), QStringLiteral("field")},
                             {QStringLiteral("process"), QJsonArray::fromStringList(process)},
                             {QStringLiteral("balancerTag"), route->balancer},
                             {QStringLiteral("ruleTag"), gamesProcessRuleTag.toString()}});
    putRules(root, routing, rules);
    return JsonText::compact(root).value_or(config);
}

QString withGameFolders(const QString& config, const QStringList& folders) {
    return withGamePrograms(config, folders, {});
}

}  // namespace quelt::XrayConfig
