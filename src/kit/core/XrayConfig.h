// Queries and editors of the proxy core's JSON configuration. Each works on
// a read document (CoreDocument), so that a caller that asks or changes
// several things reads the text once and writes it once; each also has a
// form over the text, which reads it, asks or edits, and writes it back.
//
// The common frame of every function:
// - Reading: the text must be standard JSON whose top level is an object.
//   Throwing editors fail with XrayFailure::unreadable(); queries answer
//   empty; the games editors return their input.
// - Navigation is lenient: a missing key and a value of another type are
//   alike and neither is an error. An array "of objects" or "of text" counts
//   only when every element has that type.
// - An editor that finds nothing to change returns its input, the very same
//   text (its spacing, key order and escapes kept); on a document it leaves
//   the document unedited and answers false.
// - A changed document is written compact, "/" escaped as "\/", members in no
//   promised order; when writing fails, XrayFailure::unwritable().
//
// The configuration holds credentials: nothing here logs it.
#pragma once

#include "core/CoreDocument.h"
#include "core/CoreVocabulary.h"
#include "core/GameRoute.h"
#include "core/XrayFailure.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <optional>

namespace quelt::XrayConfig {

// --- Games balancer --------------------------------------------------------

// A rule is a games rule when its "ruleTag" is text starting with this
// (case-sensitive).
inline constexpr QStringView gamesRulePrefix = CoreVocabulary::gamesRulePrefix;

// The balancer that the first games rule sends its traffic to.
struct GamesRoute {
    QString balancer;
    QStringList entrances;  // its "selector", in order; never empty
    std::optional<QString> fallback;

    bool operator==(const GamesRoute&) const = default;
};

std::optional<GamesRoute> gamesRoute(const QString& config);
std::optional<GamesRoute> gamesRoute(const CoreDocument& config);

// The text "tag" of every balancer, in order, duplicates and empty texts kept.
QStringList balancerTags(const QString& config);
QStringList balancerTags(const CoreDocument& config);

// The entrances that serve only the games balancers.
QSet<QString> gamesEntrances(const QString& config);
QSet<QString> gamesEntrances(const CoreDocument& config);

// The entrance games go through, given the core's pick for the games
// balancer: none without a pick, the fallback for an empty pick.
std::optional<QString> gamesVia(const GamesRoute& route, const std::optional<QString>& pick);
// The same answer; the pinned entrance does not change where games go.
std::optional<QString> gamesVia(const GamesRoute& route, const std::optional<QString>& pinned,
                                const std::optional<QString>& pick);

// Removes every games rule.
std::expected<QString, XrayFailure> withoutGames(const QString& config);
// True when a rule went.
bool withoutGames(CoreDocument& config);

// --- Pinned entrance -------------------------------------------------------

// Sends every ordinary rule that uses a balancer to the entrance `to`
// instead, and the games rules too when their balancer offers it. Done only
// when some ordinary rule's balancer offers the entrance. Cannot be undone:
// keep the unpinned text to pin again.
std::expected<QString, XrayFailure> pin(const QString& config, const QString& to);
// True when the rules changed.
bool pin(CoreDocument& config, const QString& to);

// --- Tunnel side -----------------------------------------------------------

// Sets "env"."xray.tun.fd" to the descriptor as decimal text. Always rewrites.
std::expected<QString, XrayFailure> putTunDescriptor(const QString& config, qint32 fd);
void putTunDescriptor(CoreDocument& config, qint32 fd);

// Fills the policy of level 0 ("connIdle", "uplinkOnly" 1, "downlinkOnly" 1)
// where a key is missing; keys already there stay. Always rewrites.
std::expected<QString, XrayFailure> phonePolicy(const QString& config, int idleSeconds);
void phonePolicy(CoreDocument& config, int idleSeconds);

// Fails with XrayFailure::foreignInbound for the first inbound whose
// "protocol" is not exactly "tun" ("без протокола" when it has no text one).
std::expected<void, XrayFailure> checkOnlyTunInbound(const QString& config);
std::expected<void, XrayFailure> checkOnlyTunInbound(const CoreDocument& config);

// --- Sites sent direct -----------------------------------------------------

inline constexpr QStringView userDirectTag = CoreVocabulary::userDirectRule;
// Rule tags that stay in front of the user's direct rule.
const QSet<QString>& headTags();

// Puts the user's sites into one rule sending them to a direct outbound
// (adding the outbound "quelt-direct" when there is none), replacing the rule
// put there before. An empty list returns the text unread; any other list
// always rewrites, building "outbounds", "routing" and "rules" when missing.
std::expected<QString, XrayFailure> withDirect(const QString& config, const QStringList& domains);
// An empty list leaves the document as it is.
void withDirect(CoreDocument& config, const QStringList& domains);

// Whether a rule tagged exactly "quelt-ru" is present.
bool hasRussianDirect(const QString& config);
bool hasRussianDirect(const CoreDocument& config);

// --- Probe targets ---------------------------------------------------------

struct Endpoint {
    QString host;
    int port = 0;

    bool operator==(const Endpoint&) const = default;
};

struct ProbeTarget {
    QString host;
    int port = 0;
    // The server name of a TLS or REALITY handshake; never empty.
    std::optional<QString> tlsName;

    bool operator==(const ProbeTarget&) const = default;
};

// Host and port per outbound tag; a later outbound with the same tag wins.
QMap<QString, Endpoint> endpoints(const QString& config);
QMap<QString, Endpoint> endpoints(const CoreDocument& config);

// Host, port and TLS name per outbound tag that has an endpoint.
QMap<QString, ProbeTarget> probeTargets(const QString& config);
QMap<QString, ProbeTarget> probeTargets(const CoreDocument& config);

// The TLS name of a share link ("sni", else `host`) when the link uses TLS
// or REALITY; none otherwise or when the link does not parse.
std::optional<QString> tlsName(const QString& ofLink, const QString& host);

// --- Games routing rules ---------------------------------------------------

// Region key → the tag of its games rule: "ru", "eu", "asia", "auto".
const QMap<QString, QString>& regionRuleTags();
inline constexpr QStringView gamesProcessRuleTag = CoreVocabulary::gamesProcessRule;

// The regions a route may use: empty without a games route; else "auto" and
// "ru", with "eu" and "asia" when their balancers exist.
QSet<QString> gameRegionsAvailable(const QString& config);
QSet<QString> gameRegionsAvailable(const CoreDocument& config);

// Rewrites the region games rules with the routes' programs. Never fails:
// anything amiss returns the input.
//
// Not idempotent: in the output the first games rule may no longer name the
// games balancer, so the output has no games route and a second rewrite
// changes nothing. Always rewrite the configuration as stored.
QString withGameRoutes(const QString& config, const QList<GameRoute>& routes);
// True when the rules changed.
bool withGameRoutes(CoreDocument& config, const QList<GameRoute>& routes);

// Adds folders (and `custom` entries) to the one "quelt-games-proc" rule,
// creating it only for `custom` entries. Never fails.
QString withGamePrograms(const QString& config, const QStringList& folders,
                         const QStringList& custom);
bool withGamePrograms(CoreDocument& config, const QStringList& folders, const QStringList& custom);
QString withGameFolders(const QString& config, const QStringList& folders);

}  // namespace quelt::XrayConfig
