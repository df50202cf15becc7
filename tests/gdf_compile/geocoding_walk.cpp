/*
 * Reads a compiled geocoding block twice, with the tests' reader and with the project's, and
 * compares the two. WalkGeocoding first builds lookup tables, edge names by routing cluster and
 * area names by geocoding cluster, and then resolves parents, units and street edges against them
 * into the caller's GeocodingWalk. The index checks work separately: the labels AreaLabels makes
 * for a country are what ReachedAreas takes to name the entries of the nodes a key hits, and
 * CityEntries is its second decoder for those nodes.
 */
#include "tests/gdf_compile/geocoding_walk.h"

#include <gtest/gtest.h>

#include "OnBMapServer/OnBPhysicalStorage/OnBGeocodingRecords.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBNameIndexResolver.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"

// A failed ASSERT returns from this function only and leaves walk partly filled, so a caller that
// reads walk afterwards must check for a fatal failure itself. Results are added to what walk
// already holds; nothing is cleared.
void WalkGeocoding(qvftest::QVFFileReader& r, const std::vector<qvftest::MapRoutingCluster>& routing,
                   GeocodingWalk& walk)
{
    std::string error;
    // Official name of every routing edge, by (cluster key, index).
    std::map<std::pair<uint32_t, uint32_t>, std::string> edgeName;
    for (const qvftest::MapRoutingCluster& c : routing) {
        qvftest::RoadNameClusterText names;
        const uint32_t count = uint32_t(c.routingRecord.edges.size());
        ASSERT_TRUE(qvftest::DecodeRoadNames(c.names.data(), c.names.size(), count, names, error)) << error;
        // An edge without an official name is entered with empty text, so a failed lookup further
        // down means that the edge does not exist, not that it is nameless.
        for (uint32_t j = 0; j < count; ++j)
            edgeName[{c.entry.key, j}] = names.records[j].official.empty() ? "" : names.records[j].official[0].text;
    }
    std::vector<qvftest::GeoCountry> countries;
    ASSERT_TRUE(qvftest::ReadGeocoding(r, countries, error)) << error;
    const std::vector<uint8_t>& bytes = r.Bytes();
    for (const qvftest::GeoCountry& country : countries) {
        walk.countryIds.push_back(country.id);
        EXPECT_EQ(country.tmcTable, (std::vector<uint8_t>{0, 0}));
        EXPECT_EQ(country.flags & 0x06, 0x06);
        EXPECT_NE(country.sections[0][1], 0u); // the city-name index is always built
        EXPECT_EQ(country.wordLists.size(), 3u);
        // Areas by (cluster id, index) for the parent references.
        std::map<std::pair<uint32_t, uint32_t>, std::string> named;
        // This table must be complete before the next loop over the clusters, because a parent or
        // a unit's area may lie in a cluster that comes later.
        for (const auto& c : country.clusters)
            for (size_t i = 0; i < c.areas.size(); ++i) {
                // Guards the names[0] reads here and in the second loop.
                ASSERT_FALSE(c.areas[i].names.empty());
                named[{c.id, uint32_t(i)}] = c.areas[i].names[0].text;
            }
        for (const auto& c : country.clusters) {
            SCOPED_TRACE(c.id);
            // The project's readers find the same records.
            const uint8_t* cluster = bytes.data() + c.offset;
            std::vector<uint32_t> offsets;
            const bool alternative = (c.flags & 4) != 0;
            if (alternative) {
                // With flag bit 2 set no offset table is read: the record starts at byte 1, and
                // the size check below then requires exactly one area.
                offsets.push_back(1);
            } else {
                ASSERT_TRUE(OnBAdminCluster::GetRecordOffsets(cluster, c.length, offsets));
            }
            ASSERT_EQ(offsets.size(), c.areas.size());
            for (size_t i = 0; i < c.areas.size(); ++i) {
                const qvftest::GeoArea& a = c.areas[i];
                const uint8_t* record = cluster + offsets[i];
                if (!alternative) {
                    EXPECT_EQ(OnBAdministrative::GetKind(record), a.kind);
                }
                EXPECT_EQ(OnBAdministrative::GetParentCluster(record), a.parentCluster);
                const size_t n = alternative ? a.unitRefs.size() : a.unitEnds.size();
                // The names follow a part whose length depends on the record form and on the
                // number of units n. With n = 2 they start at 36 + 8 = 44 in the alternative form
                // and at 34 + 6 + 6 = 46 for kind 2; kind 2 without units gives 36, and other
                // kinds have them at 18.
                const uint32_t namesAt = alternative ? 36 + 4 * uint32_t(n)
                                         : a.kind == 2 ? 34 + (n == 0 ? 2 : 6 + 3 * uint32_t(n))
                                                       : 18;
                std::vector<OnBAdministrativeName> names;
                ASSERT_TRUE(OnBAdministrative::ReadNames(record + namesAt, c.length - offsets[i] - namesAt,
                                                         (c.flags & 1) != 0, names));
                ASSERT_EQ(names.size(), a.names.size());
                for (size_t k = 0; k < names.size(); ++k)
                    EXPECT_EQ(names[k].m_text, a.names[k].text);
                // The walk's maps are keyed by the first name alone, so of two areas with the same
                // name the later one's parent stays in parentOf, and their postal codes share one
                // set.
                const std::string name = a.names[0].text;
                // The country is in no cluster: cluster 0 with the index all ones.
                if (a.parentCluster == 0 && a.parentIndex == 0x3FFF) {
                    walk.parentOf[name] = "-";
                } else {
                    const auto p = named.find({a.parentCluster, a.parentIndex});
                    ASSERT_NE(p, named.end()) << name;
                    walk.parentOf[name] = p->second;
                }
            }
            for (const qvftest::GeoUnit& u : c.units) {
                // A unit names its area by cluster and index, so the area need not be in the
                // unit's own cluster.
                const auto area = named.find({u.cluster, u.index});
                ASSERT_NE(area, named.end());
                walk.zipsOf[area->second].insert(u.zip);
                std::string zip;
                ASSERT_TRUE(OnBSmallestUnit::GetZipText(cluster + u.recordOffset, u.size, zip));
                EXPECT_EQ(zip, u.zip);
                // The street set: every street's edges are routing edges of the file.
                const uint8_t* set = cluster + u.streetSetOffset;
                // Both offsets count from the cluster's start and the set may use the bytes up to
                // the end of the unit record: a record at 100 of size 60 with its set at 130
                // leaves 30 bytes.
                OnBStreetSet streetSet(set, u.recordOffset + u.size - u.streetSetOffset);
                const uint32_t count = streetSet.GetSimpleCount() + streetSet.GetComplexCount();
                for (uint32_t i = 0; i < count; ++i) {
                    OnBStreetData street;
                    ASSERT_TRUE(streetSet.GetStreet(i, street, &error)) << error;
                    ASSERT_FALSE(street.m_edges.empty());
                    for (uint32_t edge : street.m_edges) {
                        // (routing cluster key << 8) | the edge's index in that cluster.
                        const auto e = edgeName.find({edge >> 8, edge & 0xFF});
                        // Edge 773 is 0x305, which was looked up as index 5 of routing cluster 3.
                        ASSERT_NE(e, edgeName.end()) << edge;
                        walk.streetsOfZip[u.zip].insert(e->second);
                    }
                    // Counts streets per unit, so a street stored in two units counts twice, while
                    // streetsOfZip merges equal names.
                    ++walk.streets;
                }
            }
        }
    }
}

std::vector<std::pair<uint32_t, uint32_t>> CityEntries(const std::vector<uint8_t>& node)
{
    std::vector<std::pair<uint32_t, uint32_t>> out; // (cluster id, index)
    // For the bytes 28 01 07 00 05 the head is 0x0128: bits 0-2 are clear, bit 3 announces another
    // entry, and the result is cluster 7, index 0x12 = 18. The fifth byte is skipped.
    for (size_t at = 0; at + 5 <= node.size(); at += 5) {
        const uint32_t head = node[at] | (node[at + 1] << 8);
        if ((head & 7) != 0)
            return {};
        out.emplace_back(node[at + 2] | (node[at + 3] << 8), head >> 4);
        // The entry without the "more" bit must end exactly at the node's end; bytes left over
        // make the whole node unreadable.
        if ((head & 8) == 0)
            return at + 5 == node.size() ? out : std::vector<std::pair<uint32_t, uint32_t>>{};
    }
    // Reached when the bytes run out before a last entry, which includes an empty node.
    return {};
}

std::map<std::pair<uint32_t, uint32_t>, std::string> AreaLabels(const qvftest::GeoCountry& country)
{
    using Key = std::pair<uint32_t, uint32_t>;
    // Points into country, which stays unchanged during the call; the returned labels are copies.
    std::map<Key, const qvftest::GeoArea*> areas;
    for (const qvftest::GeoCluster& c : country.clusters)
        for (size_t i = 0; i < c.areas.size(); ++i)
            areas[{c.id, uint32_t(i)}] = &c.areas[i];
    const auto name = [](const qvftest::GeoArea* a) { return a->names.empty() ? std::string() : a->names[0].text; };
    std::map<Key, std::string> out;
    for (const auto& [key, area] : areas) {
        // Up to the area whose parent is the country (cluster 0, index all ones); a walk longer
        // than the areas or leaving them gives "?".
        const qvftest::GeoArea* top = area;
        // A proper walk over N areas takes at most N - 1 steps. Two areas that are each other's
        // parent pass the test with steps 0, 1 and 2, fail it at 3 and leave steps at 4, which is
        // above 2 and so gives "?".
        size_t steps = 0;
        while (top != nullptr && !(top->parentCluster == 0 && top->parentIndex == 0x3FFF) && steps++ <= areas.size()) {
            const auto parent = areas.find({top->parentCluster, top->parentIndex});
            top = parent == areas.end() ? nullptr : parent->second;
        }
        out[key] = name(area) + "/" + (top == nullptr || steps > areas.size() ? "?" : name(top));
    }
    return out;
}

std::set<std::string> ReachedAreas(const addresstest::StoredIndex& index, const std::string& key,
                                   const std::map<std::pair<uint32_t, uint32_t>, std::string>& labels)
{
    std::set<std::string> out;
    for (const addresstest::Bytes& hit : addresstest::IndexHits(index.m_head, index.m_data, key.c_str())) {
        if (!hit.empty() && (hit[0] & OnBCityNameIndexDataNode::kPositionNodeBit) != 0)
            continue; // a position node
        std::vector<OnBCityNameIndexDataNode::Entry> entries;
        std::string why;
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value; the loop therefore goes on after a failed read.
        EXPECT_TRUE(OnBCityNameIndexDataNode::Read(hit.data(), uint32_t(hit.size()), entries, &why)) << key << ": " << why;
        const auto ours = CityEntries(hit);
        EXPECT_EQ(ours.size(), entries.size()) << key;
        // Bounded by both sizes, since a mismatch reported above does not stop the function.
        for (size_t k = 0; k < entries.size() && k < ours.size(); ++k) {
            EXPECT_EQ(ours[k], std::make_pair(entries[k].m_clusterId, entries[k].m_index)) << key;
            const auto label = labels.find(ours[k]);
            // Being a set, the result shows one "?" however many entries name no area.
            out.insert(label == labels.end() ? "?" : label->second);
        }
    }
    return out;
}
