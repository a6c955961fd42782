// The catalogue answers' readers on any bytes: browse and search pages,
// upcoming pages, facets and year spans. Whatever reads must write and read
// back equal.
#include "RecordRoundTrip.h"
#include "releases/BrowsePage.h"
#include "releases/CatalogFacets.h"
#include "releases/UpcomingPage.h"
#include "releases/YearSpan.h"

using quelt::fuzz::roundTrip;

namespace {

// A date that rounds to the epoch itself writes as 0, which means "no date".
bool atEpoch(const QJsonValue& v) {
    const auto page = quelt::BrowsePage::decode(v, false);
    if (!page) return false;
    for (const auto& row : page->rows)
        if (row.at && row.at->toMSecsSinceEpoch() == 0) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QJsonValue& v : quelt::fuzz::jsonValues(bytes)) {
        for (bool prefersOriginal : {false, true}) {
            if (!atEpoch(v)) roundTrip<quelt::BrowsePage>(v, prefersOriginal);
            roundTrip<quelt::UpcomingPage>(v, prefersOriginal);
        }
        roundTrip<quelt::CatalogFacets>(v);
        roundTrip<quelt::YearSpan>(v);
        if (const auto facets = quelt::CatalogFacets::decode(v)) {
            if (facets->fit < 0 || facets->top.size() > 3) std::abort();
            for (qsizetype i = 1; i < facets->years.size(); ++i)
                if (facets->years[i - 1].year < facets->years[i].year) std::abort();
            (void)facets->count(1900, 2100, std::nullopt);
            (void)facets->learning(&quelt::CatalogFacets::Known::genres);
        }
    }
    return 0;
}
