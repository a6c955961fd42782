// The reader of JSON text behind VeskJSON::fromData: simdjson's fast path for
// standard JSON, with every text it does not read, and every error, sent back
// to Qt's reader (VeskJSON::QtReader), so that both give the same values and
// the same errors.
#pragma once

#include "vesk/VeskJSON.h"

#include <QByteArray>
#include <QJsonParseError>

#include <expected>

namespace quelt {

class VeskJSON::Reader {
public:
    // JSON text, a lone scalar allowed as the whole document.
    static std::expected<VeskJSON, QJsonParseError> read(const QByteArray& data);

private:
    class Fill;  // a tree from simdjson's document
};

}  // namespace quelt
