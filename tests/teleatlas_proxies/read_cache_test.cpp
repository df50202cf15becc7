#include <gtest/gtest.h>

#include <vector>

#include "DbAccess/DbGeneral/GdfReadCache.h"
#include "tests/teleatlas_proxies/TeleAtlasFixture.h"

namespace {

class ReadCacheTest : public TeleAtlasFixture {
};

// A record read once is answered from memory while it is among the last records read once (the
// same record again, no second read), then read again and kept from that read on; a record that
// cannot be read answers null and takes no place of another.
TEST_F(ReadCacheTest, RecordsReadOnceAreAnsweredAgainWhileRecentThenKept)
{
    std::vector<dbReference<DbSegmentedAttribute>> runs;
    for (int i = 0; i < 40; ++i)
        runs.push_back(ta.Run({TAField::Int("PO", 100 + i)}));
    Open();
    GdfReadCache cache;
    const auto valueOf = [](const DbSegmentedAttribute* a) {
        return a != nullptr && a->m_fieldList.size() == 1 ? a->m_fieldList[0].m_valueInt : -1;
    };
    std::vector<const DbSegmentedAttribute*> first(runs.size(), nullptr);
    for (int i = 0; i < 16; ++i) {
        first[i] = cache.Attribute(runs[i]);
        EXPECT_EQ(valueOf(first[i]), 100 + i) << i;
    }
    // All sixteen are recent: each again, in another order, is the record read before.
    for (int i = 15; i >= 0; --i) {
        EXPECT_EQ(cache.Attribute(runs[i]), first[i]) << i;
        EXPECT_EQ(valueOf(first[i]), 100 + i) << i;
    }
    // A record of no row: null, and the sixteen stay.
    EXPECT_EQ(cache.Attribute(dbReference<DbSegmentedAttribute>(999999)), nullptr);
    EXPECT_EQ(cache.Attribute(runs[0]), first[0]);
    // Sixteen more read once take the places of the first ones.
    for (int i = 16; i < 32; ++i) {
        first[i] = cache.Attribute(runs[i]);
        EXPECT_EQ(valueOf(first[i]), 100 + i) << i;
    }
    // The first ones are read again and kept: a record of their own, the same from then on.
    for (int i = 0; i < 4; ++i) {
        const DbSegmentedAttribute* kept = cache.Attribute(runs[i]);
        EXPECT_EQ(valueOf(kept), 100 + i) << i;
        EXPECT_EQ(cache.Attribute(runs[i]), kept) << i;
        for (int j = 32; j < 40; ++j)
            EXPECT_EQ(valueOf(cache.Attribute(runs[j])), 100 + j) << j;
        EXPECT_EQ(cache.Attribute(runs[i]), kept) << i;
    }
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(valueOf(cache.Attribute(runs[i])), 100 + int(i)) << i;
    EXPECT_EQ(AllReports(), 0);
}

} // namespace
