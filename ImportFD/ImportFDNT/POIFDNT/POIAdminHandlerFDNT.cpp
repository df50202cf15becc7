/*
 * Decides for one POI which administrative becomes its own and which others get a virtual POI.
 * AssignAdministrative is called once for each area of the point, and the handlers carry flags
 * from call to call, so a handler object must not be reused for another POI and the order of the
 * calls shapes the result. The default handler goes by the area's place in the administrative
 * hierarchy, the US one by the feature class under the area cursor. Both append to the caller's
 * list through AddVirtualPOIIfNew, which keeps it to one entry for an administrative.
 */
#include "ImportFD/ImportFDNT/POIFDNT/POIAdminHandlerFDNT.h"

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/PostProcessingFDNT/AdministrativePostProcessorFDNT.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/PostProcessingFDTA/AdministrativePostProcessorFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kPOIAdminHandlerFDNTDefaultSource = "DefaultPOIAdminHandler";
const char* const kUSSource = "USPOIAdminHandler";
constexpr uint32_t kPoiLog = 0x10000400;
constexpr int32_t kBuiltUpArea = 3110;
constexpr int32_t kPOIAdminHandlerFDNTNamedArea = 3120;
constexpr int32_t kOrder8Area = 1119;

typedef dbReference<DbAdministrative> AdminRef;

// An area without a first name matches nothing, so two nameless areas do not count as named alike.
bool SameFirstName(const DbAdministrative& a, const DbAdministrative& b)
{
    std::string x, y;
    return CountrySpecificAdminPostProcessorFDNT::FirstName(a, x) &&
           CountrySpecificAdminPostProcessorFDNT::FirstName(b, y) && x == y;
}

// The levels FindBuiltUpAdministrative drops for the area: 0 for an order-8 area, 1 for one
// directly below an order-8 area, -1 for any other.
int BuiltUpLevels(const DbAdministrative& area)
{
    // Tested first, so an order-8 area gives 0 whatever its parent is.
    if (area.IsOrder8())
        return 0;
    if (!area.IsCountry() && area.HasOrder8Parent())
        return 1;
    return -1;
}

// The built-up administrative of the last child of the order-8 area (not itself a built-up
// administrative) whose built-up counterpart is named like the area; null when none. With all,
// each of them is given to f instead, in child order.
template <class F> void ForEachChildBuiltUp(const DbAdministrative& order8, F f)
{
    for (const AdminRef& childRef : order8.m_childs) {
        DbAdministrative child;
        // A child that cannot be loaded or has a negative official code is passed over, and the
        // loop goes on with the next one.
        if (!load(childRef, child) || child.HasNegativeOfficialCode())
            continue;
        AdminRef builtUpRef;
        DbAdministrative builtUp;
        // The name is compared with that of the order-8 area, not of the child, so a child's
        // built-up area with another name never reaches f.
        if (DefaultAdminPostProcessorFDNT::FindBuiltUpAdministrative(child, builtUpRef, 1) &&
            load(builtUpRef, builtUp) && SameFirstName(builtUp, order8))
            f(builtUpRef);
    }
}

// Fills the POI's own administrative while it is empty. Called for several areas in a row, the
// first one may therefore land in the POI and the rest in the list.
void SetOrAddVirtual(DbPOI& poi, VirtualPOIs& virtualPOIs, const AdminRef& administrative)
{
    if (poi.m_administrative.isNull())
        poi.m_administrative = administrative;
    else
        POIAdminHandlerFDNT::AddVirtualPOIIfNew(virtualPOIs, administrative);
}
} // namespace

bool POIAdminHandlerFDNT::HasVirtualPOIFor(const VirtualPOIs& virtualPOIs,
                                           const dbReference<DbAdministrative>& administrative)
{
    for (const DbPOI& poi : virtualPOIs)
        if (poi.m_administrative == administrative)
            return true;
    return false;
}

void POIAdminHandlerFDNT::AddVirtualPOI(VirtualPOIs& virtualPOIs,
                                        const dbReference<DbAdministrative>& administrative)
{
    // A null administrative adds nothing, so callers can pass a reference on without testing it.
    if (administrative.isNull())
        return;
    DbPOI& poi = virtualPOIs.emplace_back();
    poi.m_virtual = true;
    poi.m_administrative = administrative;
    poi.m_position = DbAdministrative::GetRectCenter(administrative);
}

void POIAdminHandlerFDNT::AddVirtualPOIIfNew(VirtualPOIs& virtualPOIs,
                                             const dbReference<DbAdministrative>& administrative)
{
    if (!HasVirtualPOIFor(virtualPOIs, administrative))
        AddVirtualPOI(virtualPOIs, administrative);
}

POIAdminHandlerFI* CreatePOIAdminHandlerFDNT(uint8_t countryId)
{
    switch (countryId) {
    // Zero is also what LookUpAreaAdministrative leaves when it finds no country. No handler is
    // made then, and a later area of the same POI can still bring one.
    case 0:
        return nullptr;
    case 10:  // Puerto Rico
    case 100: // USA
    case 210: // Australia
        return new USPOIAdminHandler;
    default:
        return new DefaultPOIAdminHandler;
    }
}

// ---- DefaultPOIAdminHandler ------------------------------------------------------------------

void DefaultPOIAdminHandler::AssignAdministrative(DbPOI& poi, dbReference<DbAdministrative> administrative,
                                                  VirtualPOIs& virtualPOIs, bool secondary,
                                                  const DbPointFeature* point, bool alternative,
                                                  dbCursor<DbAreaFeature>&)
{
    DbAdministrative area;
    if (administrative.isNull() || !load(administrative, area))
        return;
    // A secondary area can only add virtual POIs: its paths all return before the POI's own
    // administrative or the real flag is touched.
    if (secondary) {
        const int levels = BuiltUpLevels(area);
        if (levels < 0) {
            AddVirtualPOIIfNew(virtualPOIs, administrative);
            return;
        }
        AdminRef builtUp;
        if (DefaultAdminPostProcessorFDNT::FindBuiltUpAdministrative(area, builtUp, levels)) {
            AddVirtualPOIIfNew(virtualPOIs, builtUp);
            return;
        }
        if (area.IsOrder8()) {
            AdminRef last;
            // Each hit overwrites the one before, so with hits B1 and B2 only B2 gets a virtual
            // POI.
            ForEachChildBuiltUp(area, [&](const AdminRef& b) { last = b; });
            if (!last.isNull())
                AddVirtualPOIIfNew(virtualPOIs, last);
        }
        return;
    }
    if (poi.m_administrative.isNull()) {
        poi.m_administrative = administrative;
        // The POI's administrative is set just above, so the built-up ones found here can only
        // become virtual POIs. Setting it later would let a built-up area take the place.
        if (!alternative)
            AssignBuiltUpAdministrative(poi, area, virtualPOIs, true);
        // This step lies outside the test for alternative areas, so the anonymous order-8 parent
        // of an alternative area gives its built-up areas too.
        if (!area.IsOrder8() && !area.IsCountry() && area.HasOrder8Parent() && !area.HasNegativeOfficialCode()) {
            DbAdministrative parent;
            if (load(area.m_parent, parent)) {
                if (!parent.IsOrder8())
                    AssertionFailed(kPOIAdminHandlerFDNTDefaultSource, 72);
                else if (parent.m_isAnonymouse)
                    AssignBuiltUpAdministrative(poi, parent, virtualPOIs, true);
            }
        }
        // After an alternative area the flag stays false, which leaves the POI's administrative
        // open to a visible area that comes later.
        if (!alternative)
            m_realAdministrativeSet = true;
        return;
    }
    if (m_realAdministrativeSet) {
        if (alternative)
            AddVirtualPOIIfNew(virtualPOIs, administrative);
        else
            XLogger::Instance()->Log(
                kPoiLog, "Warning: POI (PF %llu) has >1 real administratives!",
                static_cast<unsigned long long>(point != nullptr ? point->m_combinedPointFeatureId : 0));
        return;
    }
    // Here the POI's administrative came from an alternative area, as any other one would have set
    // the flag. For visible areas, alternative A, alternative B and then real R, the POI goes from
    // A to B to R, and A and B end up in the list.
    if (!area.m_isAnonymouse) {
        // Must come before the assignment below, which would otherwise lose the previous
        // administrative.
        AddVirtualPOIIfNew(virtualPOIs, poi.m_administrative);
        poi.m_administrative = administrative;
        if (!alternative)
            m_realAdministrativeSet = true;
        return;
    }
    // An anonymous real area does not replace the alternative one already set, but it still closes
    // the choice. An anonymous alternative area changes nothing here.
    if (!alternative) {
        AssignBuiltUpAdministrative(poi, area, virtualPOIs, true);
        m_realAdministrativeSet = true;
    }
}

void DefaultPOIAdminHandler::AssignBuiltUpAdministrative(DbPOI& poi, const DbAdministrative& area,
                                                         VirtualPOIs& virtualPOIs, bool withChildren)
{
    const int levels = BuiltUpLevels(area);
    if (levels < 0) {
        AssertionFailed(kPOIAdminHandlerFDNTDefaultSource, 188);
        return;
    }
    AdminRef builtUp;
    if (DefaultAdminPostProcessorFDNT::FindBuiltUpAdministrative(area, builtUp, levels)) {
        SetOrAddVirtual(poi, virtualPOIs, builtUp);
        return;
    }
    // The children are a fallback: when the area has a built-up administrative of its own, the
    // method has already returned.
    if (area.IsOrder8() && withChildren)
        ForEachChildBuiltUp(area, [&](const AdminRef& b) { SetOrAddVirtual(poi, virtualPOIs, b); });
}

// ---- USPOIAdminHandler -----------------------------------------------------------------------

void USPOIAdminHandler::AssignAdministrative(DbPOI& poi, dbReference<DbAdministrative> administrative,
                                             VirtualPOIs& virtualPOIs, bool secondary,
                                             const DbPointFeature*, bool alternative,
                                             dbCursor<DbAreaFeature>& areaCursor)
{
    // Handled before the cursor is read, so a secondary area needs no record and leaves the three
    // flags as they are.
    if (secondary) {
        AddVirtualPOIIfNew(virtualPOIs, administrative);
        return;
    }
    // The class is read from the cursor, not from the administrative, so the caller must have it
    // on the very area that is being assigned.
    const DbAreaFeature* feature = areaCursor.get();
    if (feature == nullptr)
        return;
    switch (feature->m_featureClassCode) {
    case kBuiltUpArea: {
        // A repeated built-up area is reported and then still handled like the first.
        if (m_builtUpDone)
            AssertionFailed(kUSSource, 67);
        DbAdministrative area;
        // A failed load leaves before the flag is set, so a later named or order-8 area is treated
        // as if no built-up area had come.
        if (!load(administrative, area))
            break;
        if (area.m_isAnonymouse) {
            AdminRef found;
            if (!FindAlternativeOfAnonymousArea(area, found))
                AssertionFailed(kUSSource, 77);
            else
                poi.m_administrative = found;
        } else {
            // Only the administrative of a named area is moved to the list. Named T and then
            // built-up B give B with a virtual POI for T; order-8 O and then B give B alone.
            if (m_alternativeDone && !poi.m_administrative.isNull())
                AddVirtualPOIIfNew(virtualPOIs, poi.m_administrative);
            poi.m_administrative = administrative;
        }
        m_builtUpDone = true;
        break;
    }
    case kPOIAdminHandlerFDNTNamedArea:
        if (!alternative)
            AssertionFailed(kUSSource, 103);
        // An administrative set by an order-8 area does not count here: the first named area
        // replaces it without a virtual POI.
        if (!m_builtUpDone && !m_alternativeDone)
            poi.m_administrative = administrative;
        else
            AddVirtualPOIIfNew(virtualPOIs, administrative);
        m_alternativeDone = true;
        break;
    case kOrder8Area:
        if (m_order8Done)
            AssertionFailed(kUSSource, 124);
        // The order-8 area is the last choice. It fills the POI when it comes first, and a visible
        // built-up or a named area that follows overwrites it.
        if (!m_builtUpDone && !m_alternativeDone)
            poi.m_administrative = administrative;
        m_order8Done = true;
        break;
    default:
        break;
    }
}

void USPOIAdminHandler::SplitHierarchy(const char* text, VyArray<VyString>& components)
{
    SplitSemicolonList(text, components);
}

bool USPOIAdminHandler::FindAlternativeOfAnonymousArea(const DbAdministrative& area,
                                                       dbReference<DbAdministrative>& result)
{
    // Cleared first, so a false return leaves the result null.
    result = AdminRef();
    // The checks from here on report and let the search continue; among them only a hierarchy of
    // fewer than four components ends it.
    if (area.IsOrder8())
        AssertionFailed(kUSSource, 182);
    if (area.IsAlternative())
        AssertionFailed(kUSSource, 183);
    if (area.IsCountry() || area.IsOrder8() || !area.HasOrder8Parent())
        AssertionFailed(kUSSource, 184);
    if (!area.m_isAnonymouse)
        AssertionFailed(kUSSource, 185);
    const int32_t code = area.GetOwnOfficialCode();
    if (code < 1)
        AssertionFailed(kUSSource, 189);
    const std::string builtUp = CountrySpecificAdminPostProcessorFDNT::BuiltUpCode(code);
    VyArray<VyString> components;
    SplitHierarchy(area.m_officialCodeHierarchy.c_str(), components);
    if (components.GetSize() != 4)
        AssertionFailed(kUSSource, 201);
    if (components.GetSize() < 4)
        return false; // nothing reads past the components
    // For the hierarchy "A;B;C;D" and the built-up code X the first search text is "A;B;X" and the
    // second "A;X". The last two components are dropped.
    const std::string state = std::string(components[0].c_str()) + ";" + components[1].c_str() + ";" + builtUp;
    const std::string country = std::string(components[0].c_str()) + ";" + builtUp;
    const std::pair<const std::string*, int> searches[] = {{&state, 216}, {&country, 231}};
    for (const auto& [text, line] : searches) {
        dbCursor<DbAdministrative> found;
        const int n = found.select(dbQuery("m_officialCodeHierarchy=", *text));
        // More than one hit ends the search at once. The country is tried only when the state gave
        // no hit at all.
        if (n > 1) {
            AssertionFailed(kUSSource, line);
            return false;
        }
        if (n == 1) {
            result = found.currentRef();
            return true;
        }
    }
    return false;
}
