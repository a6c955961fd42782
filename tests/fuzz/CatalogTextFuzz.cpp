// The catalogue's readers of typed text: the year filter's query form and the
// search text.
#include "base/TextKit.h"
#include "releases/SearchQuery.h"
#include "releases/YearSpan.h"

#include <cstdint>
#include <cstdlib>

// Gives the same decoded text to both readers; a refusal by either passes, and only an accepted
// value is held to its limits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto span = quelt::YearSpan::fromQuery(text)) {
        if (span->from < 1900 || span->from > span->to || span->to > 2100) std::abort();
        if (quelt::YearSpan::fromQuery(span->query()) != span) std::abort();
        (void)span->label();
    }
    if (const auto query = quelt::SearchQuery::normalized(text)) {
        const qsizetype count = quelt::TextKit::graphemeCount(*query);
        // Length is counted in graphemes, so a letter with its combining accent is one; the query
        // must also be an unbroken piece of the typed text.
        if (count < 2 || count > 64 || !text.contains(*query)) std::abort();
    }
    return 0;
}
