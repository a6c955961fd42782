// The overcast tint of the clouds: a colour matrix that pulls each channel
// towards grey. It has no offsets, so it applies to premultiplied pixels as
// they are, and the sprites are tinted once per strength instead of per frame.
#pragma once

#include <QImage>

#include <array>

namespace quelt::design::CloudTint {

// Rows red, green, blue; columns R, G, B (alpha is unchanged). Single
// precision, like the filter it stands for.
using Matrix = std::array<std::array<float, 3>, 3>;

// s = 0 for a ≤ 0, else min(a, 1); C' = (1 − s)C + s(0.675Y + 0.225C).
Matrix overcast(double a);

// The picture with the matrix applied to every pixel (premultiplied ARGB).
QImage applied(const QImage& picture, const Matrix& matrix);

}  // namespace quelt::design::CloudTint
