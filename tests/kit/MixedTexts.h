// Random texts mixed from given fragments, the same ones for a seed: names and
// bodies that mix scripts, brackets and white space in every order.
#pragma once

#include <QString>

#include <random>
#include <span>

namespace quelt::test {

class MixedTexts {
public:
    MixedTexts(std::span<const QString> pieces, int most, unsigned seed)
        : pieces_(pieces), random_(seed), length_(1, most), piece_(0, pieces.size() - 1) {}

    // One to `most` pieces.
    QString next() {
        QString text;
        for (int i = length_(random_); i > 0; --i) text += pieces_[piece_(random_)];
        return text;
    }

    // Pieces until the text holds at least `units` units.
    QString ofSize(qsizetype units) {
        QString text;
        while (text.size() < units) text += pieces_[piece_(random_)];
        return text;
    }

private:
    std::span<const QString> pieces_;
    std::mt19937 random_;
    std::uniform_int_distribution<int> length_;
    std::uniform_int_distribution<std::size_t> piece_;
};

}  // namespace quelt::test
