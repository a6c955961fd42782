// The booster's JSON records read back: the page view model and the user's
// own games as the settings keep them. What reads must write back equal.
#include "booster/BoosterCustomGame.h"
#include "booster/BoosterView.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonArray values = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
    for (const QJsonValue& v : values) {
        if (const auto view = quelt::BoosterView::decode(v)) {
            const auto again = quelt::BoosterView::decode(view->encode());
            if (!again || *again != *view) std::abort();
        }
        if (const auto game = quelt::BoosterCustomGame::decode(v)) {
            if (quelt::BoosterCustomGame::decode(game->encode()) != *game) std::abort();
            (void)quelt::BoosterCustomGame::idFor(game->path);
        }
    }
    return 0;
}
