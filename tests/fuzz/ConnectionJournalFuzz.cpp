// Outside texts (reasons, node names, notes) made into journal lines: one
// line, no long token left, at most 160 characters of the text.
#include "base/TextKit.h"
#include "tunnel/ConnectionJournal.h"

#include <cstdint>
#include <cstdlib>

using namespace quelt;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// True once 16 ASCII letters, digits, '_' or '-' stand in a row. Any other character sets the
// count back to 0, so 15 letters, a dot and 15 more pass.
bool hasLongToken(const QString& line) {
    int run = 0;
    for (const QChar c : line) {
        const char16_t u = c.unicode();
        const bool token = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                           (u >= '0' && u <= '9') || u == '_' || u == '-';
        run = token ? run + 1 : 0;
        if (run >= 16) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString note = ConnectionJournal::describe(ConnectionJournal::Event::note(text));
    require(!note.contains(u'\n'));
    require(!hasLongToken(note));
    // The whole described line is measured, in graphemes, so anything describe() puts around the
    // text counts towards the 160.
    require(TextKit::graphemeCount(note) <= 160);
    const QString failed = ConnectionJournal::describe(ConnectionJournal::Event::failed(text));
    // A failure's line is held to the line break and token rules, but not to the length.
    require(!failed.contains(u'\n') && !hasLongToken(failed));
    ConnectionJournal journal(2);
    journal.add(ConnectionJournal::Event::connected(text, 5), QDateTime::fromSecsSinceEpoch(0));
    // One add must leave exactly one entry whatever the text, even an empty one.
    require(journal.all().size() == 1);
    return 0;
}
