/*
 * Holds one home with empty shelves, built on the first call and shared afterwards.
 */
#include "vesk/ReadHome.h"

namespace quelt {

const ReadHome& ReadHome::empty() {
    static const ReadHome none;
    return none;
}

}  // namespace quelt
