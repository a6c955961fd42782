// The games balancer, the pinned entrance, the tunnel side and the sites
// sent direct; the probe targets and the games rules have sources of their
// own.
#include "core/XrayConfig.h"

#include "base/Numbers.h"
#include "core/XrayConfigForms.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace quelt::XrayConfig {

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
        // An untagged balancer reads as no text and cannot equal the tag held here, so it is
        // passed over.
        if (textOf(balancer.value(u"tag")) != balancerTag) continue;
        std::optional<QStringList> selector = textsOf(balancer.value(u"selector"));
        // The first balancer with the tag settles the answer. If its selector is missing, empty or
        // not all text, there is no route, even when a later balancer repeats the tag; selectorMap
        // gives the first one the same precedence.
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
    // A balancer without a text tag is skipped, so positions in this list need not match positions
    // in the balancers array.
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
    // Rules and balancers fall back to empty separately. Without usable rules, balancers
    // recognised by their tag alone can still give an answer.
    const QJsonArray rules = objectsOf(routing->value(u"rules")).value_or(QJsonArray{});
    const QJsonArray balancers = objectsOf(routing->value(u"balancers")).value_or(QJsonArray{});
    const QHash<QString, QStringList> selectors = selectorMap(balancers);

    QSet<QString> gamesBalancers;
    // Balancers whose tag starts this way count as games balancers even when no rule names them.
    for (auto it = selectors.cbegin(); it != selectors.cend(); ++it)
        if (it.key().startsWith(CoreVocabulary::gamesBalancer)) gamesBalancers.insert(it.key());
    if (const std::optional<GamesRoute> route = gamesRoute(config))
        gamesBalancers.insert(route->balancer);
    // Unlike gamesRoute, this looks at every games rule, so the balancer of a later region's rule
    // counts too, whatever its tag.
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
        // A balancer already counted as a games one stays so even if an ordinary rule names it as
        // well. That shared use does not take its entrances out of the answer.
        if (!balancer || gamesBalancers.contains(*balancer) || isGamesRule(rule)) continue;
        otherBalancers.insert(std::move(*balancer));
    }
    // With a games balancer selecting A and B and an ordinary rule's balancer selecting B and C,
    // this set becomes B and C, and the result is only A. A balancer that no rule names excludes
    // nothing, and a tag without a balancer gives an empty list.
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
    // The fallback may itself be absent, so an empty pick can still answer none. A pick with text
    // is returned without being looked up in route.entrances.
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
    // The loop only drops elements, so an equal size proves that nothing went. Returning before
    // setRules leaves the document unedited, which is what lets the text form hand back its input
    // unchanged.
    if (kept.size() == rules->size()) return false;
    config.setRules(kept);
    return true;
}

std::expected<QString, XrayFailure> withoutGames(const QString& config) {
    // The boolean answer is dropped here because write() itself tells an edited document from an
    // untouched one.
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
        // Passing this test is necessary but not enough: the balancer found may have no tag, or no
        // rule may use it.
        if (textsOf(value.toObject().value(u"selector")).value_or(QStringList{}).contains(to)) {
            offered = true;
            break;
        }
    }
    if (!offered) return false;

    const QHash<QString, QStringList> selectors = selectorMap(balancers);
    // The map keeps the first balancer of a tag, so an entrance listed only in a later balancer of
    // that tag passes the quick test and fails here. An unknown tag offers nothing.
    const auto offers = [&](const QString& balancer) {
        return selectors.value(balancer).contains(to);
    };

    // This has to be settled before any rule is rewritten, because the loop below also changes
    // ordinary rules whose own balancer lacks the entrance. One ordinary rule that offers it is
    // enough; a games rule alone is not.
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
        // Pinning to A with ordinary rules on balancers X (A, B) and Y (C) sends both to A, while
        // a games rule on Z (D) keeps its balancer. Games traffic thus never moves to an entrance
        // its balancer does not list.
        if (isGamesRule(rule) && !offers(*balancer)) continue;
        // A rule should name one destination, so the balancer goes before the outbound is set. The
        // insert also overwrites an outbound tag that was already there.
        rule.remove(u"balancerTag");
        rule.insert(u"outboundTag", to);
        // The rule is a copy, so the array changes only through this call. Replacing in place
        // keeps the order of the rules, which decides which one matches first.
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
    // Other members of "env" are kept; a value that is not an object gives way to a new one.
    QJsonObject env = objectOf(config.root().value(u"env")).value_or(QJsonObject{});
    // An earlier descriptor under this key is overwritten, so calling again for a new tunnel
    // leaves only the latest number.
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
    // The test is for the key and not its value, so a zero or null already there stays. With
    // idleSeconds 60, a level holding only "connIdle" 30 keeps 30 and gains the other two keys
    // with 1.
    for (const auto& [key, value] : defaults)
        if (!level.contains(key)) level.insert(key, value);
    // These objects are copies, so the change has to be put back from the inside out: level into
    // levels, levels into policy, policy into the document. Other levels and other policy members
    // survive.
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
        // The comparison is case-sensitive, so "TUN" fails. The first mismatch ends the check, and
        // later inbounds are not reported.
        if (protocol != u"tun") return std::unexpected(XrayFailure::foreignInbound(protocol));
    }
    return {};
}

std::expected<void, XrayFailure> checkOnlyTunInbound(const QString& config) {
    // The text is parsed here and not through asked(), whose default answer for unreadable text
    // would be an empty expected, which means success.
    const std::optional<CoreDocument> document = CoreDocument::parse(config);
    if (!document) return std::unexpected(XrayFailure::unreadable());
    return checkOnlyTunInbound(*document);
}

// --- Sites sent direct -------------------------------------------------------------

const QSet<QString>& headTags() {
    // The set is built on first use and lives until the program ends, so the returned reference
    // stays valid.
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
        // Both tag and protocol must match: an outbound that bears the tag but speaks another
        // protocol would not send traffic out directly.
        if (textOf(outbound.value(u"tag")) == CoreVocabulary::directOutbound &&
            textOf(outbound.value(u"protocol")) == u"freedom")
            return CoreVocabulary::directOutbound.toString();
    }
    for (const QJsonValue& value : outbounds) {
        const QJsonObject outbound = value.toObject();
        // Settings can change how a freedom outbound connects, so one that has the key is passed
        // over, even if the object is empty.
        if (textOf(outbound.value(u"protocol")) != u"freedom" || outbound.contains(u"settings"))
            continue;
        // Only the first such outbound is considered, named or not.
        std::optional<QString> tag = textOf(outbound.value(u"tag"));
        // A rule can reach an outbound only by its tag. If the first plain freedom outbound has
        // none, the search stops and a new outbound is added, even when a later one is named.
        if (tag && !tag->isEmpty()) return std::move(*tag);
        break;
    }
    const QString tag = CoreVocabulary::keptDirectOutbound.toString();
    // Appending keeps the first outbound first, and the core uses that one for traffic no rule
    // matches. Only the caller's array changes here; the caller stores it when `added` is true.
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
    // Dropping the earlier user rule first means repeated calls leave one rule with the latest
    // domains instead of piling up.
    for (const QJsonValue& value : oldRules)
        if (!hasTag(value.toObject(), userDirectTag)) rules.append(value);

    qsizetype at = 0;
    // Only the unbroken run of head rules at the start is skipped. A DNS rule, a check rule and
    // then the main rule give at = 2; if the main rule comes first, at stays 0, even with a DNS
    // rule behind it.
    while (at < rules.size()) {
        const std::optional<QString> tag = textOf(rules.at(at).toObject().value(u"ruleTag"));
        if (!tag || !headTags().contains(*tag)) break;
        ++at;
    }

    QJsonArray domainList;
    for (const QString& domain : domains) domainList.append(QStringLiteral("domain:") + domain);
    // The core takes the first rule that matches, so the user's sites must stand ahead of the
    // broader rules that follow.
    rules.insert(at, QJsonObject{{QStringLiteral("type"), QStringLiteral("field")},
                                 {QStringLiteral("domain"), domainList},
                                 {QStringLiteral("outboundTag"), direct},
                                 {QStringLiteral("ruleTag"), userDirectTag.toString()}});
    config.setRules(rules);
}

std::expected<QString, XrayFailure> withDirect(const QString& config, const QStringList& domains) {
    // Because of this test even a text that is not JSON comes back as a success when there are no
    // domains.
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

}  // namespace quelt::XrayConfig
