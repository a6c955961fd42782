// The wire between the tray program and its web helper on any bytes, line by
// line, read as each end reads it: nothing crashes; a line is a message of
// that direction or refused with the name of what refused it; a message read
// is written as one line and reads back the same message.
#include "wire/HelperWire.h"

#include "FuzzSupport.h"

#include <cstdint>

namespace {

namespace Wire = vesk::HelperWire;
using quelt::fuzz::check;

template <class Message>
void readAs(const QByteArray& line) {
    const std::expected<Message, QString> message = Wire::read<Message>(line);
    if (!message) {
        check(!message.error().isEmpty());
        return;
    }
    const QByteArray written = Wire::line(*message);
    check(written.endsWith('\n') && written.count('\n') == 1);
    const std::expected<Message, QString> back = Wire::read<Message>(written);
    check(back.has_value() && Wire::kindOf(*back) == Wire::kindOf(*message));
    check(back == message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& line : bytes.split('\n')) {
        readAs<Wire::ToHelper>(line);
        readAs<Wire::ToTray>(line);
        // A message of one direction is none of the other's.
        const bool toHelper = Wire::read<Wire::ToHelper>(line).has_value();
        check(!(toHelper && Wire::read<Wire::ToTray>(line).has_value()));
    }
    return 0;
}
