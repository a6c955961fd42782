#include "VeskLoginCode.h"

#include "TextKit.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quelt::VeskLoginCode {

std::optional<QString> of(const QString& text) {
    // (*ANY): every Unicode line terminator ends "." and counts for "$", as in
    // the ICU engine the pattern was written for; ICU's "\s" is spelt out
    // ([\t\n\f\r\p{Z}]: a no-break space is one, a vertical tab is not).
    static const QRegularExpression pattern(
        u"(*ANY)(?:^|[/=\\t\\n\\f\\r\\p{Z}])([A-Za-z0-9_-]{6,64})/?(?:[?#].*)?$"_s,
        QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = TextKit::trimWhitespaceAndNewlines(text);
    const QRegularExpressionMatch match = pattern.match(trimmed);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

}  // namespace quelt::VeskLoginCode
