/*
 * Takes the payload of a block out of its variant and compares two blocks, first by kind and then
 * by the payload of that kind.
 */
#include "vesk/ReadBlock.h"

#include "vesk/ReadEquality.h"

namespace quelt {

QList<ReadRun> ReadBlock::runs() const {
    if (const auto* paragraph = std::get_if<Paragraph>(&value_)) return paragraph->runs;
    return {};
}

QString ReadBlock::heading() const {
    if (const auto* h = std::get_if<Heading>(&value_)) return h->text;
    return {};
}

QString ReadBlock::src() const {
    if (const auto* picture = std::get_if<Picture>(&value_)) return picture->src;
    return {};
}

bool operator==(const ReadBlock& a, const ReadBlock& b) {
    // Without this check an empty paragraph would equal any heading, since runs() is empty for
    // both.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ReadBlock::Kind::p:
            return ReadEquality::same(a.runs(), b.runs());
        case ReadBlock::Kind::h:
            return ReadEquality::same(a.heading(), b.heading());
        case ReadBlock::Kind::img:
            return ReadEquality::same(a.src(), b.src());
        case ReadBlock::Kind::hr:
            // Separators carry no payload, so equal kinds are enough.
            return true;
    }
    return false;
}

}  // namespace quelt
