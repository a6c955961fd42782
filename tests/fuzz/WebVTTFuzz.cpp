// Subtitle text on any bytes: nothing may crash, and every cue kept is
// finite, starts before it ends, has text and stands in start order.
#include "vesk/WebVTT.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const quelt::WebVTT vtt = quelt::WebVTT::fromParsing(text);
    for (qsizetype i = 0; i < vtt.cues.size(); ++i) {
        const auto& cue = vtt.cues[i];
        if (!std::isfinite(cue.start) || !std::isfinite(cue.end) || !(cue.start < cue.end) ||
            cue.text.isEmpty())
            __builtin_trap();
        if (i > 0 && vtt.cues[i - 1].start > cue.start) __builtin_trap();
        if (!vtt.textAt(cue.start)) __builtin_trap();
    }
    (void)quelt::WebVTT::clean(text);
    (void)quelt::WebVTT::seconds(text);
    return 0;
}
