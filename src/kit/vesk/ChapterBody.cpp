/*
 * Lists a chapter's picture sources in reading order and compares chapter bodies part by part.
 */
#include "vesk/ChapterBody.h"

#include "vesk/ReadEquality.h"

namespace quelt {

QStringList ChapterBody::pictures() const {
    QStringList sources;
    // Pages that are present but empty still decide the result: an empty list, whatever the blocks
    // hold.
    if (pages) {
        for (const PageImg& page : *pages) sources.append(page.src);
        return sources;
    }
    if (blocks)
        for (const ReadBlock& block : *blocks)
            if (block.kind() == ReadBlock::Kind::img) sources.append(block.src());
    return sources;
}

bool operator==(const ChapterBody& a, const ChapterBody& b) {
    using ReadEquality::same;
    return same(a.opens, b.opens) && same(a.pages, b.pages) && same(a.blocks, b.blocks);
}

}  // namespace quelt
