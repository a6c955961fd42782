// Qt's reader behind VeskJSON: the texts the fast reader sends back, and the
// values made from Qt's JSON values and variants.
#pragma once

#include "vesk/VeskJSON.h"

#include <QByteArray>
#include <QJsonParseError>
#include <QVariant>

#include <expected>

namespace quelt {

class VeskJSON::QtReader {
public:
    // The value Qt's reader makes of a text, a lone scalar allowed as the
    // whole document, or its error.
    static std::expected<VeskJSON, QJsonParseError> read(const QByteArray& data);
    // The value of a variant graph, as VeskJSON::fromAny tells.
    static VeskJSON adopt(const QVariant& any);

private:
    class Adopt;  // a tree from Qt's values
};

}  // namespace quelt
