// Any text through the tunnel service's reading of a core configuration,
// against a small model of how the core itself reads member names: Unicode
// simple case folding, every member of an object matched to a field whose
// folded name is the same. Whatever the service lets through, the core must
// read exactly as the service did: no name outside ASCII, no two names of one
// object the core would merge, and every name the core would take for one the
// service knows spelled as the service spells it. What comes out is let
// through again unchanged.
#include "CoreKeys.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>

namespace {

using vesk::tunnel::CoreKeys::knownNames;
using vesk::tunnel::CoreKeys::namesData;

QString coreFold(const QString& name) {
    return name.toCaseFolded();
}

// The core's view of the names it knows, by folded name.
const QHash<QString, QString>& coreFields() {
    static const QHash<QString, QString> fields = [] {
        QHash<QString, QString> out;
        for (const QString& name : knownNames()) out.insert(coreFold(name), name);
        return out;
    }();
    return fields;
}

// A string token's text, read by a JSON reader other than the service's.
QString decoded(QByteArrayView token) {
    const QByteArray wrapped = '[' + token.toByteArray() + ']';
    return QJsonDocument::fromJson(wrapped).array().at(0).toString();
}

struct Scope {
    bool object = false;
    bool data = false;
    bool expectName = false;
    QString lastName;
    QSet<QString> folded;
};

// Walks a text the service accepted (so standard JSON) and checks every
// member name against the model; false at the first name the core would read
// otherwise than the service.
bool coreReadsAsTheService(QByteArrayView text) {
    QList<Scope> scopes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            Scope scope;
            scope.object = c == '{';
            scope.expectName = scope.object;
            if (scope.object && !scopes.isEmpty() && scopes.last().object)
                scope.data = namesData(scopes.last().lastName);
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
            Scope& scope = scopes.last();
            const QString name = decoded(text.sliced(start, i - start + 1));
            for (QChar ch : name)
                if (ch.unicode() >= 0x80) return false;
            const QString fold = coreFold(name);
            if (scope.folded.contains(fold)) return false;
            scope.folded.insert(fold);
            if (!scope.data) {
                const auto field = coreFields().constFind(fold);
                if (field != coreFields().constEnd() && *field != name) return false;
            }
            scope.lastName = name;
        }
    }
    return scopes.isEmpty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    const auto kept = vesk::tunnel::CoreKeys::canonical(text);
    if (!kept) {
        if (kept.error().errorDescription().isEmpty()) __builtin_trap();
    } else {
        if (!coreReadsAsTheService(text.toUtf8())) __builtin_trap();
        if (!coreReadsAsTheService(kept->toUtf8())) __builtin_trap();
        const auto again = vesk::tunnel::CoreKeys::canonical(*kept);
        if (!again || *again != *kept) __builtin_trap();
    }

    if (const auto object = vesk::tunnel::CoreKeys::linkObject(text)) {
        if (!coreReadsAsTheService(text.toUtf8())) __builtin_trap();
    }
    return 0;
}
