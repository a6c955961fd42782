// What the sources of XrayConfig share: the document's lenient readers by
// short names, the tests of rules and balancers that several queries make,
// and the forms over the text that read it, ask or edit, and write it back.
#pragma once

#include "core/CoreDocument.h"
#include "core/CoreVocabulary.h"
#include "core/XrayFailure.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <optional>
#include <type_traits>

namespace quelt::XrayConfig {

inline constexpr auto objectOf = &CoreDocument::objectOf;
inline constexpr auto textOf = &CoreDocument::textOf;
inline constexpr auto objectsOf = &CoreDocument::objectsOf;
inline constexpr auto textsOf = &CoreDocument::textsOf;

inline bool hasTag(const QJsonObject& rule, QStringView tag) {
    const QJsonValue value = rule.value(u"ruleTag");
    return value.isString() && value.toString() == tag;
}

inline bool isGamesRule(const QJsonObject& rule) {
    const QJsonValue tag = rule.value(u"ruleTag");
    return tag.isString() && tag.toString().startsWith(CoreVocabulary::gamesRulePrefix);
}

// Balancer tag → its "selector" (empty when not an array of text); the first
// balancer of a tag wins.
inline QHash<QString, QStringList> selectorMap(const QJsonArray& balancers) {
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

}  // namespace quelt::XrayConfig
