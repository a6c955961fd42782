// The booster page's actions: any text the page posts is read without harm,
// and what is read keeps the reader's promises.
#include "BoosterPageAction.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto action = vesk::BoosterPageAction::read(text)) {
        if (text.size() > vesk::BoosterPageAction::sizeLimit) std::abort();
        // Reading is a function of the text alone.
        if (vesk::BoosterPageAction::read(text) != action) std::abort();
    }
    return 0;
}
