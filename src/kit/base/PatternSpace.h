// The white space of the link finders' patterns: the "\s" of the ICU
// regular-expression engine they were written for, [\t\n\f\r\p{Z}]. It is
// neither QChar::isSpace nor Unicode White_Space (U+000B and U+0085 are not in
// it), and the finders scan by hand so that long inputs stay linear.
#pragma once

#include <QChar>

namespace quelt::PatternSpace {

inline bool contains(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r' || u == u' ') return true;
    if (u < 0x80) return false;
    // Every separator of Unicode is U+00A0, U+1680, or between U+2000 and
    // U+3000: the category lookup, a call, is left for those.
    if ((u < 0x2000 && u != 0xA0 && u != 0x1680) || u > 0x3000) return false;
    switch (c.category()) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

// A character that ends a link found in free text, in both link finders: the
// white space above, a quote, an angle bracket or a guillemet.
inline bool endsLink(QChar c) {
    switch (c.unicode()) {
        case u'"':
        case u'\'':
        case u'<':
        case u'>':
        case u'\u00AB':
        case u'\u00BB':
            return true;
        default:
            return contains(c);
    }
}

}  // namespace quelt::PatternSpace
