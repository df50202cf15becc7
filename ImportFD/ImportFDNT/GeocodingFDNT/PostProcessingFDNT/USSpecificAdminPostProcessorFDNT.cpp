/*
 * Rearranges the places below a country's states into built-up areas and then brings populations
 * and street numbers in line with the new structure. Run first hands units down from the order-8
 * areas, so that the later steps carry them along with their place. Per state it then tries to
 * merge each place into an existing built-up area and groups what is left by code; a list of flags
 * parallel to the list of places tells the second pass what is done. Records are worked on as
 * loaded local objects, and a change counts only once update has written it back.
 */
#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/USSpecificAdminPostProcessorFDNT.h"

#include <string>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbSmallestUnit.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kUSSpecificAdminPostProcessorFDNTSource = "USSpecificAdminPostProcessorFDNT";
constexpr uint32_t kNorthAmerica = 0x10000100;
constexpr int kPlaceCodes = 4; // country;state;order-8 area;place

typedef dbReference<DbAdministrative> AdminRef;

// The checks of a place; firstLine is that of the order-8 test, the others follow it.
void CheckPlace(const DbAdministrative& place, int firstLine)
{
    // These checks only report and the caller carries on. An order-8 area also meets the third
    // condition, so with firstLine 187 it is reported at 187 and again at 189.
    if (place.IsOrder8())
        AssertionFailed(kUSSpecificAdminPostProcessorFDNTSource, firstLine);
    if (place.IsAlternative())
        AssertionFailed(kUSSpecificAdminPostProcessorFDNTSource, firstLine + 1);
    if (place.IsCountry() || place.IsOrder8() || !place.HasOrder8Parent())
        AssertionFailed(kUSSpecificAdminPostProcessorFDNTSource, firstLine + 2);
    if (place.m_isAnonymouse)
        AssertionFailed(kUSSpecificAdminPostProcessorFDNTSource, firstLine + 3);
}

// The codes of a place's hierarchy; false (after the report at line) with fewer than four, and
// reported with more.
bool PlaceCodes(const DbAdministrative& place, int line, VyArray<VyString>& codes)
{
    SplitSemicolonList(place.m_officialCodeHierarchy.c_str(), codes);
    if (codes.GetSize() != kPlaceCodes)
        AssertionFailed(kUSSpecificAdminPostProcessorFDNTSource, line);
    // A hierarchy of five codes is reported but still accepted, since the callers read only the
    // first two.
    return codes.GetSize() >= kPlaceCodes;
}

// The one administrative filed under the text; false when there is none or several (several:
// reported at line).
bool FindOne(const std::string& hierarchy, int line, AdminRef& out)
{
    dbCursor<DbAdministrative> found;
    const int n = found.select(dbQuery("m_officialCodeHierarchy=", hierarchy));
    if (n > 1)
        AssertionFailed(kUSSpecificAdminPostProcessorFDNTSource, line);
    // No match gives false without a report, and out is written only when exactly one area was
    // found.
    if (n != 1)
        return false;
    out = found.currentRef();
    return true;
}
} // namespace

USSpecificAdminPostProcessorFDNT::~USSpecificAdminPostProcessorFDNT() = default;

// An order-8 area is stopped before any share is computed. An area that cannot be loaded goes on
// to ComputePopulationShare instead of counting as 0 here.
int USSpecificAdminPostProcessorFDNT::GetPopulationShare(const dbReference<DbAdministrative>& ref, Marks& marks)
{
    DbAdministrative area;
    if (load(ref, area) && area.IsOrder8())
        return 0;
    return ComputePopulationShare(ref, marks);
}

void USSpecificAdminPostProcessorFDNT::Run(const dbReference<DbAdministrative>& countryRef)
{
    DbAdministrative country;
    if (!load(countryRef, country))
        return;
    DbAdministrative::AdminRefs order8s;
    country.CollectOrder8Descendants(order8s);
    for (const AdminRef& order8 : order8s) {
        // Starts at 0 for each order-8 area because MoveUnitsToPlaces adds to it, so the log line
        // counts one area, not the country.
        int left = 0;
        MoveUnitsToPlaces(order8, left);
        if (left > 0)
            XLogger::Instance()->Log(kNorthAmerica,
                                     "#%d SmallestUnits could not assigned to a appropriate BuiltUp in the US", left);
    }
    const std::vector<AdminRef> states(country.m_childs.begin(), country.m_childs.end());
    for (const AdminRef& state : states) {
        std::vector<AdminRef> places;
        CollectPlaces(state, places);
        // All merges of a state run before any grouping, so a new area is made only for codes
        // without a usable built-up area. With unmerged codes 5, 7, 5 the first call groups places
        // 0 and 2 and sets merged[2]; place 1 finds no partner and place 2 is skipped.
        std::vector<bool> merged(places.size(), false);
        for (size_t i = 0; i < places.size(); ++i)
            merged[i] = MergePlaceIntoBuiltUp(places[i]);
        for (size_t i = 0; i < places.size(); ++i)
            if (!merged[i])
                GroupPlacesWithSameCode(places[i], places, merged, i);
    }
    // Must follow the regrouping: the shares are counted over the units of the alternative areas,
    // and the numbering links order-8 areas through those same units.
    UpdateAlternativePopulations(countryRef);
    NumberStreets(countryRef);
}

void USSpecificAdminPostProcessorFDNT::MoveUnitsToPlaces(const dbReference<DbAdministrative>& order8Ref, int& unitsLeft)
{
    DbAdministrative order8;
    if (!load(order8Ref, order8))
        return;
    static const dbFieldSet<DbSmallestUnit> kZip{"m_zip"};
    // The units of the children, child after child, with the child listing each.
    struct Listed {
        std::string zip;
        AdminRef place;
    };
    // Filled before any unit moves and not extended afterwards. A moved unit has the postal code
    // of an entry already here, so it could not change a later match.
    std::vector<Listed> listed;
    for (const AdminRef& childRef : order8.m_childs) {
        DbAdministrative child;
        if (!load(childRef, child))
            continue;
        for (const dbReference<DbSmallestUnit>& u : child.m_smallestUnits) {
            DbSmallestUnit unit;
            if (load(u, unit, kZip))
                listed.push_back({unit.m_zip, childRef});
        }
    }
    dbArray<dbReference<DbSmallestUnit>> stayed;
    bool moved = false;
    for (const dbReference<DbSmallestUnit>& u : order8.m_smallestUnits) {
        DbSmallestUnit unit;
        const Listed* match = nullptr;
        if (load(u, unit, kZip))
            for (const Listed& l : listed)
                if (l.zip == unit.m_zip) {
                    match = &l;
                    break;
                }
        // Loaded afresh for each unit, because an earlier unit may have gone to the same place;
        // writing back an older copy would drop that unit from its list.
        DbAdministrative place;
        if (match == nullptr || !load(match->place, place)) {
            stayed.push_back(u);
            continue;
        }
        // The place lists the unit now; the unit stays owned by the order-8 area, as every unit
        // below an order-8 area.
        place.m_smallestUnits.push_back(u);
        update(match->place, place);
        moved = true;
    }
    // Units that could not be loaded, or whose matching place could not, are counted here too.
    unitsLeft += int(stayed.size());
    if (moved) {
        order8.m_smallestUnits = stayed;
        update(order8Ref, order8);
    }
}

void USSpecificAdminPostProcessorFDNT::CollectPlaces(const dbReference<DbAdministrative>& stateRef,
                                                     std::vector<dbReference<DbAdministrative>>& places)
{
    DbAdministrative state;
    if (!load(stateRef, state))
        return;
    // Goes exactly two levels down: the state's children, then their children. Deeper areas are
    // not collected.
    for (const AdminRef& xRef : state.m_childs) {
        DbAdministrative x;
        if (!load(xRef, x))
            continue;
        for (const AdminRef& yRef : x.m_childs) {
            DbAdministrative y;
            if (load(yRef, y) && !y.m_isAnonymouse)
                places.push_back(yRef);
        }
    }
}

bool USSpecificAdminPostProcessorFDNT::MergePlaceIntoBuiltUp(const dbReference<DbAdministrative>& placeRef)
{
    DbAdministrative place;
    if (!load(placeRef, place))
        return false;
    CheckPlace(place, 187);
    const int32_t code = place.GetOwnOfficialCode();
    if (code < 1)
        AssertionFailed(kUSSpecificAdminPostProcessorFDNTSource, 194);
    VyArray<VyString> codes;
    if (!PlaceCodes(place, 206, codes))
        return false;
    // Own code 667000 becomes "-2146816648", so a place in "840;06" is looked up as
    // "840;06;-2146816648".
    const std::string builtUp = BuiltUpCode(code);
    AdminRef targetRef;
    bool found = false;
    {
        dbCursor<DbAdministrative> below;
        const std::string text = std::string(codes[0].c_str()) + ";" + codes[1].c_str() + ";" + builtUp;
        const int n = below.select(dbQuery("m_officialCodeHierarchy=", text));
        if (n > 1)
            AssertionFailed(kUSSpecificAdminPostProcessorFDNTSource, 221);
        // Only a count of 0 leads on to the lookup below the country. Several matches below the
        // state end the search, and the place is left for grouping.
        if (n == 1) {
            targetRef = below.currentRef();
            found = true;
        } else if (n == 0) {
            found = FindOne(std::string(codes[0].c_str()) + ";" + builtUp, 236, targetRef);
        }
    }
    DbAdministrative target;
    if (!found || !load(targetRef, target))
        return false;
    // The target is passed as the loaded object and written once below, together with its centre.
    AddAlternativeAdministratives(targetRef, target, UnitsOf(placeRef, place));
    if (!target.m_cityCenterValid) {
        // Centre and valid flag are copied together, so an invalid centre of the place stays
        // marked invalid in the target.
        target.m_cityCenter = place.m_cityCenter;
        target.m_cityCenterValid = place.m_cityCenterValid;
    }
    place.m_isAnonymouse = true;
    update(placeRef, place);
    update(targetRef, target);
    return true;
}

void USSpecificAdminPostProcessorFDNT::GroupPlacesWithSameCode(const dbReference<DbAdministrative>& placeRef,
                                                               const std::vector<dbReference<DbAdministrative>>& places,
                                                               std::vector<bool>& merged, size_t index)
{
    DbAdministrative place;
    if (!load(placeRef, place))
        return;
    CheckPlace(place, 272);
    VyArray<VyString> codes;
    if (!PlaceCodes(place, 276, codes))
        return;
    const int32_t code = place.GetOwnOfficialCode();
    AdminRef groupRef;
    DbAdministrative group;
    for (size_t j = index + 1; j < places.size(); ++j) {
        DbAdministrative other;
        if (!load(places[j], other) || other.GetOwnOfficialCode() != code)
            continue;
        // The group area is created at the first later place with the same code, so a place
        // without a partner creates nothing.
        if (groupRef.isNull()) {
            VyArray<VyString> components;
            components.Add(codes[0]);
            components.Add(codes[1]);
            components.Add(VyString(BuiltUpCode(code).c_str()));
            // The first two components name the parent, the state. The new area already receives
            // the units of placeRef here, which is why only those of the later places are added
            // below.
            CreateAlternativeAdministrative(groupRef, placeRef, components);
            // Nothing has been written to any place at this point, so leaving here keeps them all
            // unchanged.
            if (groupRef.isNull() || !load(groupRef, group))
                return; // no alternative area: the places stay as they are
        }
        AddAlternativeAdministratives(groupRef, group, UnitsOf(places[j], other));
        // The group starts with the first place's centre, so a later one is taken only while that
        // is invalid.
        if (!group.m_cityCenterValid && other.m_cityCenterValid) {
            group.m_cityCenter = other.m_cityCenter;
            group.m_cityCenterValid = true;
        }
        other.m_isAnonymouse = true;
        update(places[j], other);
        // Keeps Run from starting a second group for this place.
        merged[j] = true;
    }
    if (groupRef.isNull())
        return;
    // The first place is marked only now that a group is known to exist. Its own flag in merged is
    // not set, as Run does not come back to this index.
    place.m_isAnonymouse = true;
    update(placeRef, place);
    update(groupRef, group);
}
