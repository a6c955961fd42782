// The kit's JSON value on any bytes: reading, every reader on every value
// inside, writing back and equality.
#include "vesk/VeskJSON.h"

#include <cstdint>

namespace {

void readAll(const quelt::VeskJSON& value, int depth) {
    (void)value.str();
    (void)value.int_();
    (void)value.long_();
    (void)value.num();
    (void)value.flag();
    (void)value.isNull();
    (void)value.any();
    (void)value["k"].str();
    if (depth > 64) return;
    for (const quelt::VeskJSON& element : value.arr()) readAll(element, depth + 1);
    if (const auto members = value.obj())
        for (const quelt::VeskJSON& member : *members) readAll(member, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = quelt::VeskJSON::fromData(bytes);
    if (!value) return 0;
    readAll(*value, 0);
    const quelt::VeskJSON copy = *value;
    if (!(copy == *value)) __builtin_trap();  // JSON text holds no NaN
    const QByteArray written = value->data();
    const auto again = quelt::VeskJSON::fromData(written);
    if (!again) __builtin_trap();
    if (again->data() != written) __builtin_trap();
    (void)quelt::VeskJSON::fromAny(value->any());
    return 0;
}
