// A styled run of novel text.
#pragma once

#include "base/TextKit.h"

#include <QString>

namespace quelt {

struct ReadRun {
    QString s;
    bool b = false;  // bold
    bool i = false;  // italic

    friend bool operator==(const ReadRun& x, const ReadRun& y) {
        return TextKit::canonicallyEqual(x.s, y.s) && x.b == y.b && x.i == y.i;
    }
};

}  // namespace quelt
