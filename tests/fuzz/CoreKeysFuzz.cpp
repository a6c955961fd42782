// Any text through the tunnel service's check of member names, against a
// small model of how the core itself reads them: Unicode simple case folding,
// every member of an object matched to a field whose folded name is the same.
// Whatever the service lets through, the core sees each member the service
// saw, under no other name: no name outside ASCII, no two names of one object
// that the core would merge. And a text whose names the model finds merged or
// outside ASCII is never let through.
#include "FuzzSupport.h"
#include "document/CoreKeys.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>

namespace {

using quelt::fuzz::check;

// A string token's text, read by a JSON reader other than the service's.
QString decoded(QByteArrayView token) {
    const QByteArray wrapped = '[' + token.toByteArray() + ']';
    return QJsonDocument::fromJson(wrapped).array().at(0).toString();
}

struct Scope {
    bool object = false;
    bool expectName = false;
    QSet<QString> folded;
};

// Walks standard JSON and answers whether the core reads every member name
// as the service does: false at the first name outside ASCII or folded
// together with another of its object.
bool coreReadsAsTheService(QByteArrayView text) {
    QList<Scope> scopes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            Scope scope;
            scope.object = c == '{';
            scope.expectName = scope.object;
            scopes.append(scope);
        } else if (c == '}' || c == ']') {
            if (scopes.isEmpty()) return false;
            scopes.removeLast();
        } else if (c == ',') {
            if (!scopes.isEmpty() && scopes.last().object) scopes.last().expectName = true;
        } else if (c == ':') {
            if (!scopes.isEmpty()) scopes.last().expectName = false;
        } else if (c == '"') {
            const qsizetype start = i;
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            if (scopes.isEmpty() || !scopes.last().object || !scopes.last().expectName) continue;
            const QString name = decoded(text.sliced(start, i - start + 1));
            for (QChar ch : name)
                if (ch.unicode() >= 0x80) return false;
            const QString fold = name.toCaseFolded();
            if (scopes.last().folded.contains(fold)) return false;
            scopes.last().folded.insert(fold);
        }
    }
    return scopes.isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<vesk::tunnel::PrepareFailure> refused =
        vesk::tunnel::CoreKeys::checkNames(bytes);
    const bool json = !QJsonDocument::fromJson(bytes).isNull();
    if (!refused) {
        // Let through: what the core reads, it reads name by name alike.
        if (json) check(coreReadsAsTheService(bytes));
    } else {
        check(!refused->errorDescription().isEmpty());
        // Refused standard JSON: the model finds what the service found.
        if (json && refused->kind() == vesk::tunnel::PrepareFailure::Kind::refused)
            check(!coreReadsAsTheService(bytes));
    }
    return 0;
}
