/*
 * Turns an administrative area, or the smallest units of an order-8 area, into items of one entry
 * and hands them to a collector, which merges those of equal key. Both collecting functions load
 * the area, return true without adding anything when it is no candidate, and take cluster id and
 * index from PositionOf before an entry is built. A false return comes with a filled error text;
 * postal codes added before the failing unit stay in the collector.
 */
#include "Export/ExportGeocoding/CityIndexItemSources.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbString.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Import/RegionalSettings/RegionalSettingsFI/StreetNameSearchKeys.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"

namespace {

// At this population the importance formula reaches the top of its range: 8 x 255 x 0.125 = 255.
constexpr int32_t kPopulationLimit = 100000000;
constexpr uint32_t kAlwaysBuiltUpCountryA = 100;
constexpr uint32_t kAlwaysBuiltUpCountryB = 102;

// Cluster id and index of an area; false with the reason when its cluster does not list it.
bool PositionOf(dbReference<DbAdministrative> area, uint32_t& clusterId, uint32_t& index, std::string& error)
{
    // The index starts at -1, so a lookup that leaves it untouched counts as not listed.
    int32_t id = 0, at = -1;
    DbAdministrative::GetClusterPosition(area, id, at);
    if (at < 0 || id < 0) {
        error = "area " + std::to_string(area.getOid()) + " is not listed by its administrative cluster";
        return false;
    }
    clusterId = uint32_t(id);
    index = uint32_t(at);
    return true;
}

std::string FirstName(const DbAdministrative& a)
{
    DbString s;
    return !a.m_names.empty() && load(a.m_names[0], s) ? s.m_text : std::string();
}

} // namespace

uint32_t CityIndexImportance(int32_t population)
{
    if (population >= kPopulationLimit) {
        ONB_ASSERT(population < kPopulationLimit);
        return 255;
    }
    // The logarithm of 0 or a negative number has no finite value to convert to an unsigned
    // integer, so these leave early; 1 would give 0 anyway.
    if (population <= 1)
        return 0;
    // Population 100000 gives 5 x 255 x 0.125 = 159.375, stored as 159.
    return uint32_t(std::trunc(std::log10(double(population)) * 255.0 * 0.125));
}

bool IsCityIndexCandidate(const DbAdministrative& area, bool longHaul)
{
    return !longHaul || area.m_cityCenterValid;
}

bool CollectCityIndexItems(CityIndexItemCollector& collector, dbReference<DbAdministrative> ref, uint32_t countryId,
                           bool longHaul, std::string& error, std::vector<LeftOutCityKey>* leftOut)
{
    DbAdministrative area;
    if (!load(ref, area)) {
        error = "area " + std::to_string(ref.getOid()) + " cannot be read";
        return false;
    }
    // Tested before the position lookup, so an area that is left out anyway cannot fail the export
    // by being absent from its cluster.
    if (area.m_isAnonymouse || !IsCityIndexCandidate(area, longHaul))
        return true;
    CityIndexItem::Entry entry;
    if (!PositionOf(ref, entry.m_clusterId, entry.m_index, error))
        return false;
    entry.m_area = ref;
    entry.m_order8 = area.IsOrder8();
    const uint32_t importance = CityIndexImportance(area.m_population);
    std::unordered_set<std::string> handled;
    VyArray<VyString> words;
    for (size_t n = 0; n < area.m_names.size(); ++n) {
        DbString name;
        // The first of several equal names wins, so a later repeat of the first name cannot add
        // its words again with importance 0.
        if (!load(area.m_names[n], name) || !handled.insert(name.m_text).second)
            continue;
        const int fromLast = NormaliseStreetName(countryId, name.m_text.c_str(), 0, words);
        const int w = words.GetCount();
        for (int j = 0; j < w; ++j) {
            const size_t bytes = std::strlen(words[j].c_str());
            if (bytes > VariableKeyLengthTree::kMaxNameLength) {
                if (leftOut != nullptr)
                    leftOut->push_back({name.m_text, bytes});
                // Only this word is dropped; the other words of the name still get their items.
                continue;
            }
            CityIndexItem item(words[j].c_str());
            // fromLast counts words from the end: with 3 words and a value of 2, words 1 and 2 are
            // flagged and word 0 is not.
            entry.m_lastWord = j + fromLast >= w;
            entry.m_importance = n == 0 ? importance : 0;
            item.AddEntry(entry);
            collector.Add(item);
        }
    }
    return true;
}

bool CollectZipIndexItems(CityIndexItemCollector& zips, dbReference<DbAdministrative> ref, bool longHaul,
                          std::string& error)
{
    DbAdministrative area;
    if (!load(ref, area)) {
        error = "area " + std::to_string(ref.getOid()) + " cannot be read";
        return false;
    }
    if (!IsCityIndexCandidate(area, longHaul))
        return true;
    DbAdministrative::UnitRefs units;
    area.CollectOrder8SmallestUnits(ref, units); // also those of the built-up areas below it
    for (int i = 0; i < units.GetCount(); ++i) {
        DbSmallestUnit unit;
        if (!load(units[i], unit) || unit.m_zip.empty())
            continue;
        CityIndexItem::Entry entry;
        // The position is that of the unit's own administrative, which may be a built-up area
        // below ref, so the entry names the area that really holds the code.
        if (!PositionOf(unit.m_administrative, entry.m_clusterId, entry.m_index, error))
            return false;
        DbAdministrative owner;
        load(unit.m_administrative, owner);
        entry.m_area = unit.m_administrative;
        entry.m_order8 = owner.IsOrder8();
        entry.m_lastWord = true;
        entry.m_importance = 0;
        CityIndexItem item(unit.m_zip.c_str());
        item.AddEntry(entry);
        zips.Add(item);
    }
    return true;
}

bool CollectsBuiltUpAreaNames(const DbAdministrative& area, uint32_t countryId)
{
    if (countryId == kAlwaysBuiltUpCountryA || countryId == kAlwaysBuiltUpCountryB)
        return true;
    DbAdministrative parent;
    // The names are compared only below an order-8 parent that can be read; where no comparison is
    // possible the names are collected.
    if (!load(area.m_parent, parent) || !parent.IsOrder8() || area.m_names.empty() || parent.m_names.empty())
        return true;
    return FirstName(parent) != FirstName(area);
}
