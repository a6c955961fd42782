// Writes a VeskJSON value as compact JSON text with sorted keys.
#pragma once

#include "vesk/VeskJSONTree.h"

#include <QByteArray>

namespace quelt {

class VeskJSON::Writer {
public:
    // The text of the value at `node` (of `tree`, which a bool, a number and
    // null have none of); "null" when a number inside is not finite, which
    // JSON cannot carry.
    static QByteArray write(const Tree* tree, Node node);

private:
    static bool allFinite(const Tree* tree, Node node);
    static void writeValue(QByteArray& out, const Tree* tree, Node node);
    static void writeText(QByteArray& out, Look::Text text);
};

}  // namespace quelt
