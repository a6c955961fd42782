/*
 * Greys colours by a matrix: overcast mixes the identity with a desaturating matrix by strength,
 * and applied multiplies each pixel's colour channels by the result.
 */
#include "sky/CloudTint.h"

#include <algorithm>
#include <cmath>

namespace quelt::design::CloudTint {

Matrix overcast(double a) {
    const double s = a <= 0 ? 0 : std::min(a, 1.0);
    // 0.675 × the luma weights, plus 0.225 on the diagonal.
    const double y[3] = {0.675 * 0.2126, 0.675 * 0.7152, 0.675 * 0.0722};
    Matrix m{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const double identity = row == column ? 1.0 : 0.0;
            const double grey = y[column] + (row == column ? 0.225 : 0.0);
            // At s = 1 the red row is about 0.3685, 0.4828, 0.0487. Each row then sums to 0.9, so
            // greys darken by a tenth; at s = 0 the picture keeps its colours.
            m[row][column] = float((1 - s) * identity + s * grey);
        }
    return m;
}

QImage applied(const QImage& picture, const Matrix& m) {
    // The conversion may share pixels with the input; the non-const scanLine detaches first, so
    // the caller's picture is not written to.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const float r = float(qRed(p));
            const float g = float(qGreen(p));
            const float b = float(qBlue(p));
            const int alpha = qAlpha(p);
            // Premultiplied channels stay within alpha: the rows are convex
            // combinations.
            const auto channel = [&](int row) {
                const float v = m[row][0] * r + m[row][1] * g + m[row][2] * b;
                // Rounding must not lift a channel above alpha, which would be an invalid
                // premultiplied pixel.
                return std::clamp(int(std::lround(v)), 0, alpha);
            };
            line[x] = qRgba(channel(0), channel(1), channel(2), alpha);
        }
    }
    return out;
}

}  // namespace quelt::design::CloudTint
