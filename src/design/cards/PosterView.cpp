#include "cards/PosterView.h"

#include "cards/Graphemes.h"

#include <QStringList>

#include <algorithm>

namespace quelt::design::PosterView {

QString initial(const QString& title) {
    for (const QString& character : Graphemes::split(title)) {
        // A character is a letter or a number by its first code point (an
        // accent that follows belongs to it).
        const char32_t first = character.at(0).isHighSurrogate() && character.size() > 1
                                   ? QChar::surrogateToUcs4(character.at(0), character.at(1))
                                   : character.at(0).unicode();
        if (QChar::isLetterOrNumber(first)) return character.toUpper();
    }
    return QStringLiteral("•");
}

double letterSize(double width) {
    return std::max(letterMinimumSize, 0.46 * width);
}

double backdropBlur(double width) {
    return std::max(4.0, 0.12 * width);
}

double shadowRadius(double width) {
    return std::max(2.0, 0.06 * width);
}

double hairline(double scale) {
    return 1 / std::max(1.0, scale);
}

}  // namespace quelt::design::PosterView
