#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"

#include <set>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DbAccess/DbAccessFDNT/ComplexFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "DbAccess/DbGeneral/GreatBritainLevel.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/SmallestUnitPathFDNT.h"

namespace {

const char* const kAreaFeatureProxyFDNTSource = "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT";

constexpr int32_t kOrder8 = 1119;
constexpr int32_t kBuiltUp = 3110;
constexpr int32_t kNamedArea = 3120;
constexpr int32_t kPostalDistrict = 3136;
constexpr int32_t kCountry = 1111;

// The thresholds of the road-element walk's caches: a search result is kept when it holds more
// containers than this.
constexpr int kNamedAreaThreshold = 10;
constexpr int kBuiltUpOrder8Threshold = 5;
constexpr int kBuiltUpDistrictThreshold = 2;
constexpr int kOrder8DistrictThreshold = 5;

AreaRelatedAreaCache g_runCaches[AreaFeatureProxyFDNT::kRunCacheCount];

template <class Proxy, class Ref> bool GoToAreaFeature(Proxy& proxy, const Ref& ref)
{
    proxy.ResetCache();
    return !ref.isNull() && proxy.m_cursor.at(ref) != nullptr;
}

// The code of the feature under the proxy, resolved for comparing and printing; reported at line
// when it is empty.
template <class Proxy> GDFName ReadCode(Proxy& proxy, bool marked, int line)
{
    GDFName code;
    proxy.GetOfficialCode(marked, code);
    code.Resolve();
    if (code.Text().GetLength() == 0)
        AssertionFailed(kAreaFeatureProxyFDNTSource, line);
    return code;
}

unsigned long long RefId(const dbReference<DbPointFeature>& ref)
{
    return static_cast<unsigned long long>(ref.getOid());
}

void AppendPath(const AdministrativeContainerFIPtr& district, const AdministrativeContainerFIPtr& order8,
                const AdministrativeContainerFIPtr& builtUp, const AdministrativeContainerFIPtr& namedArea,
                VyArray<SmallestUnitPathFIPtr>& out)
{
    out.Add(SmallestUnitPathFIPtr(new SmallestUnitPathFDNT(district, order8, builtUp, namedArea)));
}

// One path per district, or one without district when there is none.
void AppendPaths(const VyArray<AdministrativeContainerFIPtr>& districts, const AdministrativeContainerFIPtr& order8,
                 const AdministrativeContainerFIPtr& builtUp, const AdministrativeContainerFIPtr& namedArea,
                 VyArray<SmallestUnitPathFIPtr>& out)
{
    if (districts.GetSize() == 0) {
        AppendPath(AdministrativeContainerFIPtr(), order8, builtUp, namedArea, out);
        return;
    }
    for (const AdministrativeContainerFIPtr& district : districts)
        AppendPath(district, order8, builtUp, namedArea, out);
}

} // namespace

AreaFeatureProxyFDNT::~AreaFeatureProxyFDNT() = default;

void AreaFeatureProxyFDNT::ResetCache()
{
    FeatureProxyFDNT::ResetCache();
    m_postalCode = GDFName("", "");
    m_hasPostalCode = false;
}

bool AreaFeatureProxyFDNT::GetPsName(GDFName& name)
{
    Load();
    name = m_postalCode;
    return m_hasPostalCode;
}

void AreaFeatureProxyFDNT::HandleAttribute(const DbSegAttributeField& field)
{
    if (IsCodeFDNT(field, "PS")) {
        m_postalCode = NameOfFieldFDNT(field);
        m_hasPostalCode = true;
    }
}

AdministrativeContainerFIPtr AreaFeatureProxyFDNT::OwnContainer()
{
    return AdministrativeContainerFIPtr(new AdministrativeContainerFI(m_cursor.currentRef()));
}

// ---------------------------------------------------------------------------------------------
// Related areas

void AreaFeatureProxyFDNT::CollectRelated(uint16_t relationshipCode, int32_t featureClass,
                                          VyArray<AdministrativeContainerFIPtr>& out)
{
    const DbAreaFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kAreaFeatureProxyFDNTSource, 130);
        return;
    }
    GdfReadCache* cache = GetReadCache();
    if (cache == nullptr) {
        LineFeatureProxyFDNT::CollectRelatedAreas(record->m_usedInRelationship, relationshipCode, featureClass, out);
        return;
    }
    std::vector<oid_t> areas;
    cache->RelatedAreas(m_cursor.currentRef(), relationshipCode, featureClass, areas,
                        [&](const dbArray<DbRelationshipUse>& uses, std::vector<oid_t>& found) {
                            VyArray<AdministrativeContainerFIPtr> containers;
                            LineFeatureProxyFDNT::CollectRelatedAreas(uses, relationshipCode, featureClass,
                                                                      containers, cache);
                            for (const AdministrativeContainerFIPtr& c : containers)
                                found.push_back(c->m_areaFeature.getOid());
                        });
    for (const oid_t area : areas)
        out.Add(AdministrativeContainerFIPtr(new AdministrativeContainerFI(dbReference<DbAreaFeature>(area))));
}

void AreaFeatureProxyFDNT::CollectRelatedOrder8Areas(uint16_t relationshipCode,
                                                     VyArray<AdministrativeContainerFIPtr>& out)
{
    CollectRelated(relationshipCode, kOrder8, out);
}

void AreaFeatureProxyFDNT::CollectRelatedBuiltUpAreas(uint16_t relationshipCode,
                                                      VyArray<AdministrativeContainerFIPtr>& out)
{
    CollectRelated(relationshipCode, kBuiltUp, out);
}

void AreaFeatureProxyFDNT::CollectRelatedPostalDistricts(uint16_t relationshipCode,
                                                         VyArray<AdministrativeContainerFIPtr>& out)
{
    CollectRelated(relationshipCode, kPostalDistrict, out);
}

void AreaFeatureProxyFDNT::PrepareForWalk(AreaFeatureProxyFDNT& area, GdfReadCache* cache)
{
    static const dbFieldSet<DbAreaFeature> kClass{"m_featureClassCode"};
    area.SetReadCache(cache);
    if (cache != nullptr)
        area.m_cursor.setFields(kClass);
}

bool AreaFeatureProxyFDNT::GoToForWalk(AreaFeatureProxyFDNT& area, const dbReference<DbAreaFeature>& ref)
{
    GdfReadCache* cache = area.GetReadCache();
    if (cache == nullptr)
        return area.m_cursor.at(ref) != nullptr;
    // The few areas of a grid are met by every road element in them: the class is read once.
    int32_t featureClass = 0;
    if (ref.isNull() || !cache->AreaClass(ref, featureClass))
        return false;
    DbAreaFeature record;
    record.m_featureClassCode = featureClass;
    area.m_cursor.adopt(ref.getOid(), record);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Official code hierarchy

void AreaFeatureProxyFDNT::GetOfficialCodeHierarchy(OfficialCodeHierarchy& hierarchy)
{
    if (m_cursor.get() == nullptr) {
        AssertionFailed(kAreaFeatureProxyFDNTSource, 160);
        return;
    }
    AreaFeatureProxyFDNT area;
    ComplexFeatureProxyFDNT complex;
    std::set<oid_t> visitedAreas, visitedComplexes;

    bool onArea = true;
    bool walking = GoToAreaFeature(area, m_cursor.currentRef());
    while (walking && onArea) {
        const dbReference<DbAreaFeature> ref = area.m_cursor.currentRef();
        if (!visitedAreas.insert(ref.getOid()).second) {
            AssertionFailed(kAreaFeatureProxyFDNTSource, 170);
            return;
        }
        const DbAreaFeature& record = *area.m_cursor.get();
        switch (record.m_featureClassCode) {
        case kOrder8: {
            hierarchy.PrependLevelA(ref, ReadCode(area, false, 211));
            const dbArray<DbComplexFeatureUse> parents = record.m_usedInComplexFeature;
            if (parents.size() != 1)
                AssertionFailed(kAreaFeatureProxyFDNTSource, 214);
            walking = !parents.empty() && GoToAreaFeature(complex, parents[0].m_complexFeature);
            onArea = false;
            break;
        }
        case kBuiltUp: {
            hierarchy.PrependLevelA(ref, ReadCode(area, false, 198));
            VyArray<AdministrativeContainerFIPtr> related;
            area.CollectRelatedOrder8Areas(1007, related);
            if (related.GetSize() != 1)
                AssertionFailed(kAreaFeatureProxyFDNTSource, 204);
            walking = related.GetSize() > 0 && GoToAreaFeature(area, related[0]->m_areaFeature);
            break;
        }
        case kNamedArea: {
            hierarchy.PrependLevelA(ref, ReadCode(area, true, 179));
            const NamedAreaParent parent = area.FindNamedAreaParent();
            if (!parent.found)
                return; // reported by FindNamedAreaParent; the levels so far stay
            if (parent.isVirtual) {
                hierarchy.PrependVirtualLevel(parent.administrative, GDFName("9999", ""));
                return;
            }
            walking = GoToAreaFeature(complex, parent.complex);
            onArea = false;
            break;
        }
        default:
            AssertionFailed(kAreaFeatureProxyFDNTSource, 221);
            return;
        }
    }
    if (!walking)
        return; // nothing to go on with: reported above
    for (;;) {
        const dbReference<DbComplexFeature> ref = complex.m_cursor.currentRef();
        if (!visitedComplexes.insert(ref.getOid()).second) {
            AssertionFailed(kAreaFeatureProxyFDNTSource, 227);
            return;
        }
        hierarchy.PrependLevelB(ref, ReadCode(complex, false, 230));
        const dbArray<DbComplexFeatureUse> parents = complex.m_cursor.get()->m_usedInComplexFeature;
        if (parents.empty())
            break;
        if (parents.size() != 1)
            AssertionFailed(kAreaFeatureProxyFDNTSource, 238);
        if (!GoToAreaFeature(complex, parents[0].m_complexFeature))
            return;
    }
    const DbComplexFeature& country = *complex.m_cursor.get();
    if (country.m_featureClassCode != kCountry)
        AssertionFailed(kAreaFeatureProxyFDNTSource, 244);
    else if (country.m_isoCountryCode == "GBR")
        PrependGreatBritain(hierarchy);
}

AreaFeatureProxyFDNT::NamedAreaParent AreaFeatureProxyFDNT::FindNamedAreaParent()
{
    NamedAreaParent result;
    if (m_cursor.get() == nullptr) {
        AssertionFailed(kAreaFeatureProxyFDNTSource, 250);
        return result;
    }
    AreaRelatedAreaCache& cache = GetRunCache(NamedAreaParents);
    const uint32_t areaId = CurrentAreaId();
    VyArray<AdministrativeContainerFIPtr> cached;
    if (cache.Lookup(areaId, cached)) {
        if (cached.GetSize() != 1)
            AssertionFailed(kAreaFeatureProxyFDNTSource, 262);
        if (cached.GetSize() > 0) {
            result.found = true;
            result.complex = cached[0]->m_complexFeature;
            return result;
        }
    }

    // The order-8 areas around the named area: those of its built-up areas, then its own.
    VyArray<AdministrativeContainerFIPtr> candidates, builtUps;
    CollectRelatedBuiltUpAreas(1018, builtUps);
    AreaFeatureProxyFDNT area;
    for (const AdministrativeContainerFIPtr& builtUp : builtUps) {
        if (!GoToAreaFeature(area, builtUp->m_areaFeature))
            continue;
        VyArray<AdministrativeContainerFIPtr> order8s;
        area.CollectRelatedOrder8Areas(1007, order8s);
        if (order8s.GetSize() != 1)
            AssertionFailed(kAreaFeatureProxyFDNTSource, 281);
        if (order8s.GetSize() > 0)
            candidates.Add(order8s[0]);
    }
    CollectRelatedOrder8Areas(1009, candidates);

    std::vector<OfficialCodeHierarchy> hierarchies;
    for (const AdministrativeContainerFIPtr& candidate : candidates) {
        OfficialCodeHierarchy hierarchy;
        if (GoToAreaFeature(area, candidate->m_areaFeature))
            area.GetOfficialCodeHierarchy(hierarchy);
        hierarchies.push_back(hierarchy);
    }
    for (size_t i = 0; i < hierarchies.size(); ++i)
        for (size_t j = hierarchies.size() - 1; j > i; --j)
            if (hierarchies[j] == hierarchies[i])
                hierarchies.erase(hierarchies.begin() + long(j));
    if (hierarchies.empty()) {
        AssertionFailed(kAreaFeatureProxyFDNTSource, 323);
        return result;
    }

    // The lowest level above the area levels that every candidate shares.
    const OfficialCodeHierarchy& first = hierarchies[0];
    for (int level = 0; level < first.GetLevelCount(); ++level) {
        if (first.HasRefA(level))
            break;
        if (!first.HasRefB(level) && !first.IsVirtualLevel(level)) {
            AssertionFailed(kAreaFeatureProxyFDNTSource, 344);
            break;
        }
        bool shared = true, last = level + 1 >= first.GetLevelCount();
        for (size_t h = 1; h < hierarchies.size() && shared; ++h) {
            const OfficialCodeHierarchy& other = hierarchies[h];
            if (!other.HasRefB(level) && !other.IsVirtualLevel(level)) {
                AssertionFailed(kAreaFeatureProxyFDNTSource, 353);
                shared = false;
            } else if (!other.GetCode(level).IsEqual(first.GetCode(level))) {
                shared = false;
            }
            last = last || level + 1 >= other.GetLevelCount();
        }
        if (!shared)
            break;
        result.found = true;
        result.isVirtual = first.IsVirtualLevel(level);
        if (result.isVirtual) {
            GDFName name;
            first.GetVirtualAdministrative(level, result.administrative.m_order, name);
            result.administrative.m_name = name;
            result.complex = dbReference<DbComplexFeature>();
        } else {
            result.complex = first.GetRefB(level);
        }
        if (last)
            break;
    }
    if (!result.found) {
        // The candidates share no level: the hierarchy walk ends at the named area.
        AssertionFailed(kAreaFeatureProxyFDNTSource, 360);
        return result;
    }
    if (!result.isVirtual) {
        VyArray<AdministrativeContainerFIPtr> parent;
        parent.Add(AdministrativeContainerFIPtr(new AdministrativeContainerFI(result.complex)));
        cache.Add(areaId, parent);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Road-element walk

void AreaFeatureProxyFDNT::MarkContainerUsed(const AdministrativeContainerFIPtr& container,
                                             const VyArray<AdministrativeContainerFIPtr>& list, VyArray<uint8_t>& flags)
{
    if (!MarkContainerInList(container, list, flags))
        AssertionFailed(kAreaFeatureProxyFDNTSource, 650);
}

void AreaFeatureProxyFDNT::AppendNamedAreaPaths(const dbReference<DbPointFeature>& roadToPoint,
                                                const VyArray<AdministrativeContainerFIPtr>& postalDistricts,
                                                const VyArray<AdministrativeContainerFIPtr>& builtUps,
                                                const VyArray<AdministrativeContainerFIPtr>& order8s,
                                                VyArray<uint8_t>& order8Flags, VyArray<uint8_t>& builtUpFlags,
                                                VyArray<SmallestUnitPathFIPtr>& out)
{
    const uint32_t namedAreaId = CurrentAreaId();
    const AdministrativeContainerFIPtr namedArea = OwnContainer();
    VyArray<AdministrativeContainerFIPtr> related, built, order8;
    GetRunCache(NamedAreaBuiltUps).Fetch(namedAreaId, kNamedAreaThreshold, related, [&](auto& found) {
        CollectRelatedBuiltUpAreas(1018, found);
    });
    IntersectAdministrativeContainers(related, builtUps, built);
    related.RemoveAll();
    GetRunCache(NamedAreaOrder8s).Fetch(namedAreaId, kNamedAreaThreshold, related, [&](auto& found) {
        CollectRelatedOrder8Areas(1009, found);
    });
    IntersectAdministrativeContainers(related, order8s, order8);

    AreaFeatureProxyFDNT area;
    PrepareForWalk(area, GetReadCache());
    if (built.GetSize() == 1) {
        const AdministrativeContainerFIPtr builtUp = built[0];
        MarkContainerUsed(builtUp, builtUps, builtUpFlags);
        VyArray<AdministrativeContainerFIPtr> builtUpOrder8, districts;
        if (GoToAreaFeature(area, builtUp->m_areaFeature)) {
            const uint32_t builtUpId = area.CurrentAreaId();
            related.RemoveAll();
            GetRunCache(NamedAreaBuiltUpOrder8s)
                .Fetch(builtUpId, AreaRelatedAreaCache::kKeepAll, related,
                       [&](auto& found) { area.CollectRelatedOrder8Areas(1007, found); });
            IntersectAdministrativeContainers(related, order8s, builtUpOrder8);
            if (builtUpOrder8.GetSize() == 1) {
                related.RemoveAll();
                GetRunCache(NamedAreaBuiltUpDistricts)
                    .Fetch(builtUpId, AreaRelatedAreaCache::kKeepAll, related,
                           [&](auto& found) { area.CollectRelatedPostalDistricts(1018, found); });
                IntersectAdministrativeContainers(related, postalDistricts, districts);
            }
        }
        if (builtUpOrder8.GetSize() != 1) {
            XLogger::Instance()->Log(0x10000100, "Not exactly one order8 for builtup: ToPoint(%llu)",
                                     RefId(roadToPoint));
            AssertionFailed(kAreaFeatureProxyFDNTSource, 472);
            return;
        }
        MarkContainerUsed(builtUpOrder8[0], order8s, order8Flags);
        AppendPaths(districts, builtUpOrder8[0], builtUp, namedArea, out);
        return;
    }
    if (order8.GetSize() == 1) {
        const AdministrativeContainerFIPtr order8Area = order8[0];
        MarkContainerUsed(order8Area, order8s, order8Flags);
        VyArray<AdministrativeContainerFIPtr> districts;
        if (GoToAreaFeature(area, order8Area->m_areaFeature)) {
            related.RemoveAll();
            GetRunCache(NamedAreaOrder8Districts)
                .Fetch(area.CurrentAreaId(), AreaRelatedAreaCache::kKeepAll, related,
                       [&](auto& found) { area.CollectRelatedPostalDistricts(1009, found); });
            IntersectAdministrativeContainers(related, postalDistricts, districts);
        }
        XLogger::Instance()->Log(0x10000001, "WARNING: Generating Named Area as BuiltUp ( AreaFeature Oid: %llu).",
                                 static_cast<unsigned long long>(namedAreaId));
        AppendPaths(districts, order8Area, AdministrativeContainerFIPtr(), namedArea, out);
        return;
    }
    XLogger::Instance()->Log(0x10000100, "Not exactly one builtup for Named area : ToPoint(%llu)", RefId(roadToPoint));
}

void AreaFeatureProxyFDNT::AppendBuiltUpPaths(const dbReference<DbPointFeature>& roadToPoint,
                                              const VyArray<AdministrativeContainerFIPtr>& postalDistricts,
                                              const VyArray<AdministrativeContainerFIPtr>& order8s,
                                              VyArray<uint8_t>& order8Flags, VyArray<SmallestUnitPathFIPtr>& out)
{
    (void)roadToPoint;
    const uint32_t builtUpId = CurrentAreaId();
    VyArray<AdministrativeContainerFIPtr> related, order8, districts;
    GetRunCache(BuiltUpOrder8s).Fetch(builtUpId, kBuiltUpOrder8Threshold, related, [&](auto& found) {
        CollectRelatedOrder8Areas(1007, found);
    });
    IntersectAdministrativeContainers(related, order8s, order8);
    if (order8.GetSize() != 1)
        AssertionFailed(kAreaFeatureProxyFDNTSource, 540);
    if (order8.GetSize() == 0)
        return; // in none of the road element's order-8 areas: no path
    MarkContainerUsed(order8[0], order8s, order8Flags);
    related.RemoveAll();
    GetRunCache(BuiltUpDistricts).Fetch(builtUpId, kBuiltUpDistrictThreshold, related, [&](auto& found) {
        CollectRelatedPostalDistricts(1018, found);
    });
    IntersectAdministrativeContainers(related, postalDistricts, districts);
    AppendPaths(districts, order8[0], OwnContainer(), AdministrativeContainerFIPtr(), out);
}

void AreaFeatureProxyFDNT::AppendOrder8Paths(const dbReference<DbPointFeature>& roadToPoint,
                                             const VyArray<AdministrativeContainerFIPtr>& postalDistricts,
                                             VyArray<SmallestUnitPathFIPtr>& out)
{
    (void)roadToPoint;
    VyArray<AdministrativeContainerFIPtr> near, districts;
    GetRunCache(Order8Districts).Fetch(CurrentAreaId(), kOrder8DistrictThreshold, near, [&](auto& found) {
        CollectRelatedPostalDistricts(1009, found);
    });
    if (near.GetSize() == 0)
        districts = postalDistricts;
    else
        IntersectAdministrativeContainers(near, postalDistricts, districts);
    if (districts.GetSize() > 1)
        XLogger::Instance()->Log(
            0x10000014, "Assigning more than One Postal District to an Order8 for a RoadElement. ( %d Postal Districts )",
            districts.GetSize());
    AppendPaths(districts, OwnContainer(), AdministrativeContainerFIPtr(), AdministrativeContainerFIPtr(), out);
}

AreaRelatedAreaCache& AreaFeatureProxyFDNT::GetRunCache(RunCache which)
{
    const int index = int(which);
    return g_runCaches[index >= 0 && index < kRunCacheCount ? index : 0];
}

void AreaFeatureProxyFDNT::ClearRunCaches()
{
    for (AreaRelatedAreaCache& cache : g_runCaches)
        cache.Clear();
}
