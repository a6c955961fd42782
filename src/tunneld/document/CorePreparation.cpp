#include "CorePreparation.h"

#include "CoreKeys.h"
#include "CoreOutbounds.h"
#include "CoreSchema.h"
#include "core/XrayConfig.h"

#include <QJsonArray>

namespace vesk::tunnel::CorePreparation {

using namespace Qt::StringLiterals;
namespace XrayConfig = quelt::XrayConfig;

namespace {

using Failed = std::unexpected<PrepareFailure>;

PrepareFailure fromXray(const quelt::XrayFailure& failure) {
    return PrepareFailure(failure.kind() == quelt::XrayFailure::Kind::foreignInbound
                              ? PrepareFailure::Kind::foreignInbound
                              : PrepareFailure::Kind::unreadable,
                          failure.errorDescription());
}

// The log goes nowhere but the core's own output, and never lists
// connections or queries; only its level is the document's.
QJsonObject serviceLog(const QJsonObject& read) {
    const QJsonValue level = read.value(u"loglevel");
    return QJsonObject{{u"access"_s, u"none"_s},
                       {u"dnsLog"_s, false},
                       {u"loglevel"_s, level.isString() ? level : QJsonValue(u"warning"_s)}};
}

}  // namespace

QJsonObject tunInbound(const QJsonObject& read, const CoreRuntime& runtime) {
    QJsonObject inbound = read;
    // The service owns the interface: its name, which the core checks
    // against the descriptor it is handed, and its MTU, which the core cannot
    // change. The document's own settings (addresses, routes, DNS, another
    // MTU) are not the core's.
    inbound.insert(u"settings"_s,
                   QJsonObject{{u"MTU"_s, runtime.tunMtu}, {u"name"_s, runtime.tunName}});
    return inbound;
}

std::expected<QString, PrepareFailure> prepare(const StartOptions& options,
                                               const CoreRuntime& runtime,
                                               std::optional<quelt::CoreDocument>* running) {
    // The names are checked on the text itself: the reader below keeps only
    // one of two members that the core would fold together.
    if (std::optional<PrepareFailure> refused = CoreKeys::checkNames(options.config.toUtf8()))
        return Failed(*refused);
    std::optional<quelt::CoreDocument> document = quelt::CoreDocument::parse(options.config);
    if (!document) return Failed(fromXray(quelt::XrayFailure::unreadable()));
    std::expected<QJsonObject, PrepareFailure> read = CoreSchema::document(
        document->root(), CoreSchema::Placeholders::allowed, runtime.machineNames);
    if (!read) return Failed(read.error());
    document->edit() = std::move(*read);

    if (!options.games) XrayConfig::withoutGames(*document);
    // A link's refusal names its key, never the place the service put it.
    if (auto resolved = CoreOutbounds::resolve(
            *document, CoreSchema::names(document->root(), runtime.machineNames));
        !resolved)
        return Failed(
            PrepareFailure(PrepareFailure::Kind::entrance, resolved.error().errorDescription()));
    if (options.pinned) XrayConfig::pin(*document, *options.pinned);

    // What the editors made is held to the same schema.
    std::expected<QJsonObject, PrepareFailure> edited = CoreSchema::document(
        document->root(), CoreSchema::Placeholders::refused, runtime.machineNames);
    if (!edited) return Failed(edited.error());
    QJsonObject& root = document->edit();
    root = std::move(*edited);

    root.insert(u"inbounds"_s, QJsonArray{tunInbound(
                                   root.value(u"inbounds").toArray().first().toObject(), runtime)});
    root.insert(u"log"_s, serviceLog(root.value(u"log").toObject()));
    root.insert(u"metrics"_s,
                QJsonObject{{u"listen"_s, u"127.0.0.1:"_s + QString::number(runtime.metricsPort)}});

    std::expected<QString, quelt::XrayFailure> out = document->write();
    if (!out) return Failed(fromXray(out.error()));
    if (running) *running = std::move(document);
    return std::move(*out);
}

}  // namespace vesk::tunnel::CorePreparation
