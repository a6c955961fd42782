// The names the proxy core's configuration shares between the service's
// documents, the kit's editors and the tunnel side: rule tags, outbound and
// balancer tags, and the placeholder protocol. An editor that spells one of
// them differently would silently stop finding its rule, so each is written
// here once.
#pragma once

#include <QStringView>

namespace quelt::CoreVocabulary {

// --- Rule tags ("ruleTag") -------------------------------------------------

inline constexpr QStringView dnsRule = u"quelt-dns";
inline constexpr QStringView russianDnsRule = u"quelt-rudns";
inline constexpr QStringView checkRule = u"quelt-check";
inline constexpr QStringView russianRule = u"quelt-ru";
inline constexpr QStringView russianIpRule = u"quelt-ru-ip";
inline constexpr QStringView mainRule = u"quelt-main";
inline constexpr QStringView lanRule = u"quelt-lan";
inline constexpr QStringView userDirectRule = u"quelt-user-direct";
// Every games rule's tag starts with this (case-sensitive).
inline constexpr QStringView gamesRulePrefix = u"quelt-games";
inline constexpr QStringView gamesRussianRule = u"quelt-games-ru-proc";
inline constexpr QStringView gamesEuropeRule = u"quelt-games-eu-proc";
inline constexpr QStringView gamesAsiaRule = u"quelt-games-asia-proc";
inline constexpr QStringView gamesProcessRule = u"quelt-games-proc";

// --- Outbound tags ---------------------------------------------------------

inline constexpr QStringView directOutbound = u"direct";
inline constexpr QStringView blockOutbound = u"block";
// The outbound the main and check rules of a share-key setup send traffic to.
inline constexpr QStringView proxyOutbound = u"proxy";
// The direct outbound the kit adds when a configuration has none.
inline constexpr QStringView keptDirectOutbound = u"quelt-direct";

// --- Balancer tags ---------------------------------------------------------

// The games balancer of the service's setups; every games balancer's tag
// starts with this.
inline constexpr QStringView gamesBalancer = u"games";
// A region's games balancer is this prefix and the region key.
inline constexpr QStringView gamesBalancerPrefix = u"games-";
inline constexpr QStringView gamesEuropeBalancer = u"games-eu";
inline constexpr QStringView gamesAsiaBalancer = u"games-asia";

// --- Placeholder outbounds -------------------------------------------------

// The protocol of an outbound that carries one share link for the tunnel side
// to turn into the core's own outbound.
inline constexpr QStringView linkProtocol = u"quelt-link";

}  // namespace quelt::CoreVocabulary
