// The games routing rules: the regions' rules rewritten with the routes'
// programs, and the programs' rule filled with folders and custom entries.
#include "core/XrayConfig.h"

#include "core/XrayConfigForms.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <array>

namespace quelt::XrayConfig {

// --- Games routing rules -----------------------------------------------------------

namespace {

// The order every step walks the regions in.
constexpr std::array<QStringView, 4> regionOrder{u"ru", u"eu", u"asia", u"auto"};

bool isAsciiAlnum(QChar c) {
    // The ranges are spelled out because Qt's own letter and digit tests accept other scripts,
    // such as Cyrillic.
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// An absolute folder path ending in "/" that does not climb out with "/../".
bool isFolder(const QString& entry) {
    // The length test rules out "/" alone, which starts and ends with a slash and would cover
    // every program. "/Games/../" fails too, since its tail contains "/../".
    return entry.size() >= 2 && entry.startsWith(u'/') && entry.endsWith(u'/') &&
           !entry.contains(u"/../");
}

// A process name: an ASCII letter or digit, then up to 63 ASCII letters,
// digits, spaces, dots, underscores, plus signs or hyphens; the whole entry.
bool isProcessName(const QString& entry) {
    // The empty test must come first because front() needs a character. "My Game.exe" passes,
    // while ".game" fails on its first character.
    if (entry.isEmpty() || entry.size() > 64 || !isAsciiAlnum(entry.front())) return false;
    for (const QChar c : entry) {
        const char16_t u = c.unicode();
        if (!isAsciiAlnum(c) && u != ' ' && u != '.' && u != '_' && u != '+' && u != '-')
            return false;
    }
    return true;
}

bool isProgram(const QString& entry) {
    // The trailing slash alone decides the kind. "/opt/game" is therefore tested as a process name
    // and fails, since a name may not contain a slash.
    return entry.endsWith(u'/') ? isFolder(entry) : isProcessName(entry);
}

QSet<QString> regionsAvailableIn(const CoreDocument& config,
                                 const std::optional<GamesRoute>& route) {
    if (!route) return {};
    // "ru" needs no balancer of its own because its rule goes to the direct outbound, and "auto"
    // uses the route's balancer, so both are available as soon as a route exists.
    QSet<QString> regions{QStringLiteral("auto"), QStringLiteral("ru")};
    const QStringList tags = balancerTags(config);
    if (tags.contains(CoreVocabulary::gamesEuropeBalancer)) regions.insert(QStringLiteral("eu"));
    if (tags.contains(CoreVocabulary::gamesAsiaBalancer)) regions.insert(QStringLiteral("asia"));
    return regions;
}

// Where new games rules go when no old one marks the place: after the first
// "quelt-ru-ip" rule, else before the first "quelt-main" rule, else the end.
qsizetype gamesRulesPlace(const QJsonArray& rules) {
    // Two passes are needed so that the first tag wins wherever it stands. DNS, "quelt-ru-ip",
    // "quelt-main" give 2; DNS, "quelt-main" give 1.
    for (qsizetype i = 0; i < rules.size(); ++i)
        if (hasTag(rules.at(i).toObject(), CoreVocabulary::russianIpRule)) return i + 1;
    for (qsizetype i = 0; i < rules.size(); ++i)
        if (hasTag(rules.at(i).toObject(), CoreVocabulary::mainRule)) return i;
    return rules.size();
}

}  // namespace

const QMap<QString, QString>& regionRuleTags() {
    // "auto" shares its tag with the rule that withGamePrograms fills, so both editors work on the
    // same rule.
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
    // The route is read before anything is rewritten, since its balancer comes from the first
    // games rule, which may be replaced below.
    const std::optional<GamesRoute> route = gamesRoute(config);
    const QSet<QString> available = regionsAvailableIn(config, route);

    // The pointers refer to elements of `routes`, which outlives the call. One valid program is
    // enough to select a route; its invalid entries are skipped later.
    QList<const GameRoute*> selected;
    for (const GameRoute& candidate : routes)
        if (available.contains(candidate.region) &&
            std::any_of(candidate.programs.cbegin(), candidate.programs.cend(), isProgram))
            selected.append(&candidate);
    // Without a route no region is available and nothing is selected; testing it as well guards
    // the use of route->balancer further down.
    if (selected.isEmpty() || !route) return false;

    const std::optional<QJsonArray> found = config.rules();
    if (!found) return false;
    const QJsonArray& rules = *found;

    const QMap<QString, QString>& ruleTags = regionRuleTags();
    // From here on, tags, lists and regionOrder share one index, so position r means the same
    // region in all three.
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
                // A program may belong to one region only, so it leaves the other lists before
                // joining this one. If "game.exe" was in the old "ru" rule and a route now gives
                // it to "eu", it moves. When two routes claim it, the later region in regionOrder
                // wins, not the later route.
                for (std::size_t other = 0; other < regionOrder.size(); ++other)
                    if (other != r) lists[other].removeAll(program);
                if (!lists[r].contains(program)) lists[r].append(program);
            }
        }
    }

    // Only the four exact region tags match, so another rule that merely starts with the games
    // prefix is kept.
    const auto isRegionRule = [&](const QJsonObject& rule) {
        const QString tag = textOf(rule.value(u"ruleTag")).value_or(QString{});
        return std::find(tags.cbegin(), tags.cend(), tag) != tags.cend();
    };
    QJsonArray kept;
    std::optional<qsizetype> oldPlace;
    for (const QJsonValue& value : rules) {
        if (isRegionRule(value.toObject())) {
            // The place is counted in `kept`, not in the old array. For DNS, "eu", main, "auto" it
            // is 1, the gap between DNS and main once both region rules are out.
            if (!oldPlace) oldPlace = kept.size();
        } else {
            kept.append(value);
        }
    }
    qsizetype at = oldPlace ? *oldPlace : gamesRulesPlace(kept);

    for (std::size_t r = 0; r < regionOrder.size(); ++r) {
        // A region whose last program moved elsewhere gets no rule at all, so no rule with an
        // empty process list is written.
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
            // The region key completes the balancer's tag, so changing a key in regionOrder would
            // also change which balancer the rule names.
            rule.insert(u"balancerTag",
                        CoreVocabulary::gamesBalancerPrefix.toString() + region.toString());
        }
        // Advancing the place after each insert keeps the new rules together in region order:
        // starting at 1, "eu" lands at 1 and "auto" at 2.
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
        // Folders are added before custom entries, each entry once, and what the rule already held
        // keeps its place. A rule with "/a/" given "/a/" and "/b/" ends with "/a/", "/b/".
        for (const QStringList* list : {&keptFolders, &keptCustom})
            for (const QString& entry : *list)
                if (!process->contains(entry)) process->append(entry);
        // The list can only grow here, so an equal size means every entry was present and the
        // document can stay unedited.
        if (process->size() == before) return false;
        rule.insert(u"process", QJsonArray::fromStringList(*process));
        rules.replace(i, rule);
        config.setRules(rules);
        return true;
    }

    // This point is reached when no programs rule exists or its list is unreadable. Folders alone
    // then change nothing.
    if (keptCustom.isEmpty()) return false;
    const std::optional<GamesRoute> route = gamesRoute(config);
    // A new rule has to name a balancer, and the games route is the source of it.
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
    // With no custom entries the call can extend an existing programs rule but never creates one.
    return withGamePrograms(config, folders, {});
}

}  // namespace quelt::XrayConfig
