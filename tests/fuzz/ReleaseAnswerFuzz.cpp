// Release answers as they come off the wire: the envelope check and every
// answer type's reader, and the stash's bookkeeping record.
#include "releases/ReleaseClient.h"
#include "releases/ReleaseStash.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quelt::ReleaseClient;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)ReleaseClient::decode<quelt::TodayList>(bytes);
    (void)ReleaseClient::decode<quelt::FeedPage>(bytes);
    (void)ReleaseClient::decode<quelt::TitleDetail>(bytes);
    (void)ReleaseClient::decode<quelt::TitleWatch>(bytes);
    (void)ReleaseClient::decode<quelt::UpcomingPage>(bytes);
    (void)ReleaseClient::decode<quelt::BrowsePage>(bytes);
    (void)ReleaseClient::decode<quelt::CatalogFacets>(bytes);
    if (const auto page = ReleaseClient::decode<quelt::TrailerPage>(bytes))
        for (const auto& item : page->items) (void)item.video();
    if (const auto meta = quelt::ReleaseStash::Meta::decode(bytes)) {
        // What reads must write and read back the same.
        const auto written = meta->encode();
        if (!written || quelt::ReleaseStash::Meta::decode(*written) != meta) std::abort();
    }
    return 0;
}
