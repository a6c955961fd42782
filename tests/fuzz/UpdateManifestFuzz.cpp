// The update manifest on any bytes: reading and verifying must never crash.
// The key is the public test key of RFC 8032; no input carries a signature
// made with it over a manifest's text, so none may verify.
#include "Updater.h"

#include <QByteArray>
#include <QRegularExpression>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto manifest = vesk::Updater::Manifest::decode(bytes);
    if (!manifest) return 0;
    const QString key = QStringLiteral("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
    if (vesk::Updater::verify(*manifest, key).has_value()) __builtin_trap();
    const QByteArray message = manifest->message();
    if (!message.startsWith("vesk-mac-update\n") || !message.endsWith('\n')) __builtin_trap();
    (void)vesk::Updater::newer(manifest->version, manifest->file);
    (void)vesk::Updater::strictBase64(manifest->sig);
    return 0;
}
