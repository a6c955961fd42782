// Every query and editor of the core configuration on any text. Besides not
// crashing: an editor that changes nothing returns its input itself, and a
// rewritten text reads back as a JSON object.
#include "base/JsonText.h"
#include "core/XrayConfig.h"

#include <cstdint>
#include <cstdlib>

using namespace quelt;

namespace {

// Aborts explicitly instead of using assert, so the checks still hold in builds that define
// NDEBUG; the fuzzer reports the abort as a crash.
void require(bool condition) {
    if (!condition) std::abort();
}

// For editors that rewrite only when something changes.
void checkEdit(const QString& input, const QString& result) {
    // Compares buffers, not text: a QString copy shares its data, so an untouched input keeps its
    // pointer. An equal text built anew gets past this line and then fails the comparison of
    // objects below.
    if (result.constData() == input.constData()) return;
    const std::optional<QJsonObject> after = JsonText::object(result);
    require(after.has_value());
    const std::optional<QJsonObject> before = JsonText::object(input);
    // Any rewritten result must come from an input that was itself a JSON object, and must differ
    // from it in content, not just in spacing.
    require(before.has_value() && *before != *after);
}

// For editors that always rewrite a readable text.
void checkRewrite(const QString& result) {
    require(JsonText::object(result).has_value());
}

// An editor may refuse the input with an XrayFailure; only a successful result is held to the rule
// above.
void checkEdit(const QString& input, const std::expected<QString, XrayFailure>& result) {
    if (result) checkEdit(input, *result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString config = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const std::optional<XrayConfig::GamesRoute> route = XrayConfig::gamesRoute(config);
    if (route) {
        // A route without entrances must be reported as no route at all.
        require(!route->entrances.isEmpty());
        (void)XrayConfig::gamesVia(*route, QString());
        (void)XrayConfig::gamesVia(*route, QString("a"), QString("b"));
    }
    const QStringList balancers = XrayConfig::balancerTags(config);
    (void)XrayConfig::gamesEntrances(config);
    (void)XrayConfig::hasRussianDirect(config);
    (void)XrayConfig::endpoints(config);
    // A TLS name is either absent or has text, never present and empty.
    for (const XrayConfig::ProbeTarget& target : XrayConfig::probeTargets(config))
        require(!target.tlsName || !target.tlsName->isEmpty());
    const QSet<QString> regions = XrayConfig::gameRegionsAvailable(config);
    // Regions and the route stand or fall together: one without the other aborts.
    require(regions.isEmpty() == !route.has_value());

    checkEdit(config, XrayConfig::withoutGames(config));
    QStringList pins{"a", "b", "", "direct"};
    // The fixed tags rarely match a fuzzed text, so up to three real entrances join them to reach
    // the path that does pin; mid() copes with shorter lists.
    if (route) pins += route->entrances.mid(0, 3);
    for (const QString& tag : pins) checkEdit(config, XrayConfig::pin(config, tag));

    // "game.exe" stands in two routes on purpose, so the editor also meets one program claimed by
    // two regions.
    const QList<GameRoute> routes{{{"game.exe", "/Games/X/", "-bad"}, "ru"},
                                  {{"game.exe", "Other Game"}, "eu"},
                                  {{"asia.exe"}, "asia"},
                                  {{"auto.exe", "a"}, "auto"}};
    checkEdit(config, XrayConfig::withGameRoutes(config, routes));
    checkEdit(config, XrayConfig::withGamePrograms(config, {"/Games/X/"}, {"/Custom/"}));
    checkEdit(config, XrayConfig::withGameFolders(config, {"/Games/Y/"}));

    if (const auto direct = XrayConfig::withDirect(config, {"a.test", "b.test"}))
        checkRewrite(*direct);
    // A negative descriptor is passed too: the editor may refuse it, but whatever it returns must
    // still be readable.
    if (const auto tun = XrayConfig::putTunDescriptor(config, -5)) checkRewrite(*tun);
    if (const auto policy = XrayConfig::phonePolicy(config, 300)) checkRewrite(*policy);
    (void)XrayConfig::checkOnlyTunInbound(config);
    return 0;
}
