// Entrance labels and ids from the service's document, taken apart for
// display.
#include "setup/ServerNodeName.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto label = quelt::ServerNodeName::split(text);
    // The name never grows, and never holds a flag.
    if (label.name.size() > text.size()) __builtin_trap();
    if (label.flag && !quelt::ServerNodeName::isFlag(*label.flag)) __builtin_trap();
    const quelt::ServerProfile::Entrance entrance{
        .id = text,
        .tag = text,
        .node = text,
        .path = quelt::ServerProfile::Entrance::Path::direct,
        .up = true,
        .detail = std::nullopt};
    (void)quelt::ServerNodeName::isGames(entrance);
    (void)quelt::ServerNodeName::of(text, {entrance, entrance});
    return 0;
}
