// Subscription headers on any bytes, one "name: value" per line, through both
// readers: nothing may crash, and whatever is read keeps the record's limits.
#include "links/SubscriptionMeta.h"

#include "base/TextKit.h"

#include <QByteArray>
#include <QVariantMap>

#include <cstdint>

namespace {

// Traps when a field that was read breaks its limit; an absent field passes.
void check(const quelt::SubscriptionMeta& meta) {
    if (meta.updateHours && *meta.updateHours <= 0) __builtin_trap();
    if (meta.totalBytes && *meta.totalBytes <= 0) __builtin_trap();
    if (meta.title && meta.title->isEmpty()) __builtin_trap();
    if (meta.announce) {
        // The limit counts graphemes, so an emoji built from several code units counts as one of
        // the 400.
        if (meta.announce->isEmpty() || quelt::TextKit::graphemeCount(*meta.announce) > 400)
            __builtin_trap();
        if (meta.announce->startsWith(u' ') || meta.announce->contains(u'\n')) __builtin_trap();
    }
    for (const auto& url : {meta.webPage, meta.support})
        if (url && !url->isValid()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<std::pair<QByteArray, QByteArray>> pairs;
    QVariantMap map;
    // Only the first colon splits a line, and nothing is trimmed: "a: b:c" gives "a" and " b:c",
    // and a trailing carriage return stays in the value.
    for (const QByteArray& line : bytes.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        pairs.append({line.first(colon), line.sliced(colon + 1)});
        // A repeated name keeps just its last value here, while pairs holds each one in order, so
        // the two results are checked separately and not compared.
        map.insert(QString::fromUtf8(line.first(colon)), QString::fromUtf8(line.sliced(colon + 1)));
    }
    check(quelt::SubscriptionMeta::fromHeaders(pairs));
    check(quelt::SubscriptionMeta::fromHeaders(map));
    return 0;
}
