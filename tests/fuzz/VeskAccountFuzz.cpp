// The service's account answer, a stored queue of unacknowledged writes and a
// pasted login code, on any bytes: nothing may crash, a code is always one
// whole run of 6 to 64 code characters, and a queue read back from its own
// stored form holds the same keys.
#include "vesk/VeskJSON.h"
#include "vesk/VeskLoginCode.h"
#include "vesk/VeskMe.h"
#include "vesk/VeskPendingQueue.h"

#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const auto code = quelt::VeskLoginCode::of(QString::fromUtf8(bytes))) {
        if (code->size() < 6 || code->size() > 64) __builtin_trap();
        for (const QChar c : *code) {
            const char16_t u = c.unicode();
            const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                                 (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
            if (!allowed) __builtin_trap();
        }
    }

    const auto value = quelt::VeskJSON::fromData(bytes);
    if (!value) return 0;

    if (const auto me = quelt::VeskMe::parse(*value)) {
        if (const auto current = me->currentProfile())
            if (current->id != me->profile) __builtin_trap();
    }

    quelt::VeskPendingQueue queue = quelt::VeskPendingQueue::fromJson(*value, 60);
    for (const auto& [key, entry] : queue.due(0))
        (void)quelt::VeskPendingQueue::aged(entry.body, entry.at, 0);
    const quelt::VeskPendingQueue again = quelt::VeskPendingQueue::fromJson(queue.json(), 60);
    if (again.entries.keys() != queue.entries.keys()) __builtin_trap();
    return 0;
}
