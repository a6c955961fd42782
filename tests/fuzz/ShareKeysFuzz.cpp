// Pasted texts and subscription bodies on any bytes: nothing may crash or
// hang (libFuzzer runs each input under a time limit, five seconds unless the
// command line sets another), the list is never longer than its limit and
// holds each id once.
#include "links/ShareKeys.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-timeout=", 9) == 0) return 0;
    static std::vector<char*> args;
    static char timeout[] = "-timeout=5";
    args.assign(*argv, *argv + *argc);
    args.push_back(timeout);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)quelt::ShareKeys::links(text);
    const auto keys = quelt::ShareKeys::fromParsing(text);
    if (!keys) {
        (void)keys.error().errorDescription();
        return 0;
    }
    if (keys->keys.isEmpty() || keys->keys.size() > quelt::ShareKeys::limit || keys->skipped < 0)
        __builtin_trap();
    QSet<QString> ids;
    for (const auto& key : keys->keys) ids.insert(key.id);
    if (ids.size() != keys->keys.size()) __builtin_trap();
    (void)keys->text();
    return 0;
}
