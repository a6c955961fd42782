#include "vesk/VeskNumText.h"

#include "base/Numbers.h"

#include <cmath>

namespace quelt {

QString veskNumText(double number) {
    // Below 1e15 every whole double is exactly an integer of 64 bits.
    if (std::isfinite(number) && std::fabs(number) < 1e15 && std::trunc(number) == number)
        return Numbers::integer(qint64(number));
    return Numbers::shortest(number);
}

}  // namespace quelt
