#include "vesk/VeskLoginCode.h"

#include "base/PatternSpace.h"
#include "base/TextKit.h"

namespace quelt::VeskLoginCode {

namespace {

constexpr qsizetype shortest = 6;
constexpr qsizetype longest = 64;

bool isCodeCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'_' || u == u'-';
}

// What may stand right before a code: "/", "=" or the white space of the
// ICU pattern the rule was first written as ([\t\n\f\r\p{Z}]).
bool isSeparator(QChar c) {
    return c == u'/' || c == u'=' || PatternSpace::contains(c);
}

// The characters that end a line, which a query or fragment after the code
// may not cross.
bool endsLine(QChar c) {
    switch (c.unicode()) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The rule is the pattern
//   (?:^|[/=\s])([A-Za-z0-9_-]{6,64})/?(?:[?#].*)?$
// taken leftmost, read here in one pass: with a backtracking engine it costs
// quadratic time on a long paste of many "/code?" pieces before a line break.
// A code can only be a whole run of code characters (a longer run leaves a
// code character where "/", "?", "#" or the end must follow), so each run is
// tried once, at its start.
std::optional<QString> of(const QString& text) {
    const QString trimmed = TextKit::trimWhitespaceAndNewlines(text);
    const qsizetype n = trimmed.size();
    // Trimmed, the text ends in no line break, so "$" is its very end.
    qsizetype lastLineEnd = -1;
    for (qsizetype i = 0; i < n; ++i)
        if (endsLine(trimmed[i])) lastLineEnd = i;

    const auto endsWell = [&](qsizetype at) {
        if (at < n && trimmed[at] == u'/') ++at;
        if (at == n) return true;
        // "?" or "#", then anything to the end without a line break.
        return (trimmed[at] == u'?' || trimmed[at] == u'#') && lastLineEnd < at;
    };

    qsizetype i = 0;
    while (i < n) {
        if (!isCodeCharacter(trimmed[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && isCodeCharacter(trimmed[i])) ++i;
        const qsizetype length = i - start;
        if ((start == 0 || isSeparator(trimmed[start - 1])) && length >= shortest &&
            length <= longest && endsWell(i))
            return trimmed.sliced(start, length);
    }
    return std::nullopt;
}

}  // namespace quelt::VeskLoginCode
