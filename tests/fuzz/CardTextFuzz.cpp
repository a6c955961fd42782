// The cards' readers of outside text: the service's note split into headline
// and text, and the poster placeholder's letter of a title.
#include "cards/PosterView.h"
#include "cards/ServerNoteCard.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quelt::design;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString trimmed = text.trimmed();
    const ServerNoteCard::Note note = ServerNoteCard::split(text);
    if (note.text) {
        // A split note is the trimmed note cut at its first ". "; else all text.
        const bool split = *note.text != trimmed || !note.headline.isEmpty();
        if (split && note.headline + QLatin1String(". ") + *note.text != trimmed) std::abort();
        if (!split && note.headline != QString()) std::abort();
    } else if (!trimmed.contains(note.headline)) {
        std::abort();
    }
    const QString initial = PosterView::initial(text);
    if (initial.isEmpty()) std::abort();
    if (initial != QStringLiteral("•") && !text.toUpper().contains(initial) &&
        !text.contains(initial.toLower()))
        std::abort();
    return 0;
}
