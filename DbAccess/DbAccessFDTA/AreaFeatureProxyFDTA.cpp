/*
 * Reads the administrative side of an area record: its names and postal data, the order-8 units it
 * is related to, and the chain of official codes above it. HandleAttribute sorts the fields into
 * the lists that the getters return after loading. CollectRelatedContainers turns relationship
 * uses into containers; both the code hierarchy walk and the sub-area paths build on it through
 * CollectRelatedOrder8Containers. The sub-area results go through caches that each thread holds
 * for itself and that a shared run counter makes stale. Methods that work on the current record
 * need m_cursor positioned first.
 */
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"

#include <atomic>
#include <set>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"

using namespace AttributeIndexFDTA;

namespace {

const char* const kAreaFeatureProxyFDTASource = "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA";

// Pairs the relationship code that leads from a sub-area to its order-8 units with the kind
// stamped on the sub-area's container.
struct SubAreaRule {
    uint16_t relationship;
    uint32_t kind;
};

// SubArea9200 leaves the switch and takes the return below it, so a value outside the enumeration
// would also get {2400, 5}.
SubAreaRule AreaRuleOf(AreaFeatureProxyFDTA::SubAreaVariant variant)
{
    switch (variant) {
    case AreaFeatureProxyFDTA::SubArea1120:
        return {9503, 3};
    case AreaFeatureProxyFDTA::SubArea3110:
        return {1007, 4};
    case AreaFeatureProxyFDTA::SubArea9200:
        break;
    }
    return {2400, 5};
}

// Every thread keeps caches of its own (road elements are read on worker threads too, and the
// reference counts of the cached containers are not shared between threads). A new run
// (ClearSubAreaCaches) empties the caches of each thread the next time that thread uses them.
std::atomic<uint64_t> g_subAreaRun{0};
struct SubAreaCaches {
    uint64_t run = 0;
    AreaRelatedAreaCache caches[3];
};
thread_local SubAreaCaches t_subAreaCaches;

// Compares the run this thread last saw with the shared counter and empties the three caches when
// they differ. With run 0 here and the counter at 2, one clearing is done and run becomes 2,
// however many runs were missed. The pointer leads into thread-local storage, so it must not be
// passed to another thread.
AreaRelatedAreaCache* ThreadSubAreaCaches()
{
    SubAreaCaches& mine = t_subAreaCaches;
    const uint64_t run = g_subAreaRun.load(std::memory_order_acquire);
    if (mine.run != run) {
        for (AreaRelatedAreaCache& cache : mine.caches)
            cache.Clear();
        mine.run = run;
    }
    return mine.caches;
}

} // namespace

// The class code alone: an area with the relationships of thousands of road elements is not
// decoded whole to learn its class.
const dbFieldSet<DbAreaFeature>& AreaFeatureProxyFDTA::ClassCodeField()
{
    static const dbFieldSet<DbAreaFeature> fields{"m_featureClassCode"};
    return fields;
}

const dbFieldSet<DbComplexFeature>& AreaFeatureProxyFDTA::ComplexClassCodeField()
{
    static const dbFieldSet<DbComplexFeature> fields{"m_featureClassCode"};
    return fields;
}

// The code is known from the use: the parts and the attributes are all that is read.
const dbFieldSet<DbRelationship>& AreaFeatureProxyFDTA::RelationshipFields()
{
    static const dbFieldSet<DbRelationship> fields{"m_partList", "m_segAttributeList"};
    return fields;
}

AreaFeatureProxyFDTA::~AreaFeatureProxyFDTA() = default;

// The list that GetPostalInfos returned by reference is emptied here too, so a caller who needs it
// beyond this record must copy it first.
void AreaFeatureProxyFDTA::ResetCache()
{
    FeatureProxyFDTA::ResetCache();
    m_postalCode = GDFName("", "");
    m_postalInfos.RemoveAll();
}

// Without a valid postal code the miss is reported, the result is false and name keeps what the
// caller had in it.
bool AreaFeatureProxyFDTA::GetPsName(GDFName& name)
{
    Load();
    if (!m_postalCode.IsValid()) {
        AssertionFailed(kAreaFeatureProxyFDTASource, 219);
        return false;
    }
    name = m_postalCode;
    return true;
}

const VyArray<CompositePostalInfoFDTA>& AreaFeatureProxyFDTA::GetPostalInfos()
{
    Load();
    return m_postalInfos;
}

void AreaFeatureProxyFDTA::HandleAttribute(const DbSegAttributeField& field)
{
    // An open composite gets the first offer of a field; what it takes must not reach the switch,
    // or it would also count as an attribute of the area itself.
    if (OfferToCurrentComposite(field))
        return;
    const AttributeFDTA attribute = ResolveFieldFDTA(field);
    switch (attribute.m_index) {
    case AN:
        AppendNameOfFieldFDTA(field, m_alternateNames);
        break;
    case ON:
        AppendNameOfFieldFDTA(field, m_officialNames);
        break;
    case PS:
        m_postalCode = TextOfFieldFDTA(field);
        break;
    case M5:
        // The empty element goes into the list first and the composite is started on that element,
        // not on a temporary copy, so the fields that follow fill the entry GetPostalInfos
        // returns.
        m_postalInfos.Add(CompositePostalInfoFDTA());
        StartComposite(m_postalInfos[m_postalInfos.GetUpperBound()], field, kAreaFeatureProxyFDTASource, 256);
        break;
    default:
        PushOnStack(attribute, field);
        break;
    }
}

// Walks the uses with the wanted code, reads each relationship and appends a container for every
// part whose class is featureClass. Relationships, attributes and parts that cannot be read are
// skipped without a report. Nothing is removed from out and duplicates are not filtered: a unit
// found through two relationships is appended twice.
void AreaFeatureProxyFDTA::CollectRelatedContainers(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                                                    int32_t featureClass, VyArray<AdministrativeContainerFIPtr>& out,
                                                    GdfReadCache* cache)
{
    const dbFieldSet<DbRelationship>& kRead = RelationshipFields();
    DbRelationship relationship;
    DbSegmentedAttribute own;
    for (const DbRelationshipUse& use : uses) {
        if (use.m_relationshipCode != relationshipCode)
            continue;
        if (!load(use.m_relationship, relationship, kRead))
            continue;
        // Starts at 0 for each relationship, so one without the attribute does not inherit the
        // flag of the one before. If several fields match, the last wins; a value of 0x0102 gives
        // 0x02.
        uint8_t flag = 0;
        for (const dbReference<DbSegmentedAttribute>& ref : relationship.m_segAttributeList) {
            // Without a cache the pointer leads to own, which the next load overwrites, so it is
            // good for this pass of the loop only.
            const DbSegmentedAttribute* attribute = cache != nullptr ? cache->Attribute(ref)
                                                    : load(ref, own)  ? &own
                                                                      : nullptr;
            if (attribute == nullptr)
                continue;
            for (const DbSegAttributeField& field : attribute->m_fieldList)
                if (ResolveFieldFDTA(field).m_index == D8)
                    flag = uint8_t(field.m_valueInt & 0xFF);
        }
        for (const DbFeaturePart& part : relationship.m_partList) {
            AdministrativeContainerFDTA* container = nullptr;
            int32_t found = 0;
            // The category selects which reference of the part is followed, 3 the area and 4 the
            // complex feature; parts of another category give no container.
            if (part.m_featureCategory == 3) {
                DbAreaFeature area;
                const bool read = cache != nullptr ? cache->AreaClass(part.m_area, found)
                                                   : load(part.m_area, area, ClassCodeField());
                // The class sits in found when the cache answered and in the record when it was
                // loaded directly, so the test has to pick the same source as the read.
                if (read && (cache != nullptr ? found : area.m_featureClassCode) == featureClass)
                    container = new AdministrativeContainerFDTA(part.m_area);
            } else if (part.m_featureCategory == 4) {
                DbComplexFeature complex;
                const bool read = cache != nullptr ? cache->ComplexClass(part.m_complex, found)
                                                   : load(part.m_complex, complex, ComplexClassCodeField());
                if (read && (cache != nullptr ? found : complex.m_featureClassCode) == featureClass)
                    container = new AdministrativeContainerFDTA(part.m_complex);
            }
            if (container != nullptr) {
                // The flag belongs to the relationship, so all containers made from its parts
                // carry the same one. The smart pointer takes over the new object on the next
                // line.
                container->m_flag1 = flag;
                out.Add(AdministrativeContainerFIPtr(container));
            }
        }
    }
}

// Asks for class 1119 only, among areas and complex features alike. The cursor must stand on a
// record; otherwise the call is reported and out stays as it was.
void AreaFeatureProxyFDTA::CollectRelatedOrder8Containers(uint16_t relationshipCode,
                                                          VyArray<AdministrativeContainerFIPtr>& out)
{
    const DbAreaFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kAreaFeatureProxyFDTASource, 301);
        return;
    }
    CollectRelatedContainers(record->m_usedInRelationship, relationshipCode, 1119, out, GetReadCache());
}

// Climbs from the current area to the country and hands each unit to the hierarchy, smallest
// first. A built-up area 3110, for example, goes through relationship 1007 to its 1119 unit, from
// there to the parent complex feature and on from parent to parent until one has no parent. When
// the walk breaks off early, the levels already prepended stay in the hierarchy.
void AreaFeatureProxyFDTA::GetOfficialCodeHierarchy(OfficialCodeHierarchy& hierarchy)
{
    if (m_cursor.get() == nullptr) {
        AssertionFailed(kAreaFeatureProxyFDTASource, 125);
        return;
    }
    // The walk moves proxies of its own, so the cursor and the decoded values of this proxy are
    // left alone.
    AreaFeatureProxyFDTA area;
    ComplexFeatureProxyFDTA complex;
    // A unit met a second time ends the walk; without these sets a circle in the data would loop
    // forever.
    std::set<oid_t> visitedAreas, visitedComplexes;
    // A code that is not valid is reported under the caller's number but still returned, so the
    // unit keeps its level in the hierarchy.
    auto readCode = [](auto& proxy, int line) {
        GDFName code;
        proxy.GetOfficialCode(false, code);
        code.Resolve(); // the hierarchy compares and prints the texts
        if (!code.IsValid())
            AssertionFailed(kAreaFeatureProxyFDTASource, line);
        return code;
    };
    // The reset must come with every move of the cursor, or the values decoded for the previous
    // unit would be returned for the next one.
    auto goArea = [&](const dbReference<DbAreaFeature>& ref) {
        area.ResetCache();
        return area.m_cursor.at(ref) != nullptr;
    };
    auto goComplex = [&](const dbReference<DbComplexFeature>& ref) {
        complex.ResetCache();
        return complex.m_cursor.at(ref) != nullptr;
    };
    // Goes on with the one related order-8 unit (area or complex feature); false when there is none.
    bool onArea = true;
    // Reads the relationships of the area proxy, so it may be called only while the walk stands on
    // an area. More than one unit is reported and the first is followed; none is reported and ends
    // the walk.
    auto goRelated = [&](uint16_t relationship, int line) {
        VyArray<AdministrativeContainerFIPtr> related;
        area.CollectRelatedOrder8Containers(relationship, related);
        if (related.GetSize() != 1)
            AssertionFailed(kAreaFeatureProxyFDTASource, line);
        if (related.GetSize() == 0)
            return false;
        const AdministrativeContainerFIPtr& next = related[0];
        onArea = next->m_kind == AdministrativeContainerFI::AreaFeature;
        return onArea ? goArea(next->m_areaFeature) : goComplex(next->m_complexFeature);
    };

    bool reachedComplex = false;
    bool walking = goArea(m_cursor.currentRef());
    while (walking) {
        if (onArea) {
            const dbReference<DbAreaFeature> ref = area.m_cursor.currentRef();
            if (!visitedAreas.insert(ref.getOid()).second) {
                AssertionFailed(kAreaFeatureProxyFDTASource, 193);
                break;
            }
            const DbAreaFeature& record = *area.m_cursor.get();
            switch (record.m_featureClassCode) {
            case 1119: {
                hierarchy.PrependLevelA(ref, readCode(area, 169));
                // An order-8 area climbs by complex feature membership, not by a relationship. Any
                // number of parents other than one is reported; with several the first is taken,
                // with none the walk ends.
                const dbArray<DbComplexFeatureUse> parents = record.m_usedInComplexFeature;
                if (parents.size() != 1)
                    AssertionFailed(kAreaFeatureProxyFDTASource, 172);
                walking = !parents.empty() && goComplex(parents[0].m_complexFeature);
                onArea = false;
                break;
            }
            case 1120:
                hierarchy.PrependLevelA(ref, readCode(area, 148));
                walking = goRelated(9503, 154);
                break;
            case 3110:
                hierarchy.PrependLevelA(ref, readCode(area, 135));
                walking = goRelated(1007, 141);
                break;
            default:
                AssertionFailed(kAreaFeatureProxyFDTASource, 179);
                walking = false;
                break;
            }
        } else {
            reachedComplex = true;
            const dbReference<DbComplexFeature> ref = complex.m_cursor.currentRef();
            if (!visitedComplexes.insert(ref.getOid()).second) {
                AssertionFailed(kAreaFeatureProxyFDTASource, 197);
                break;
            }
            hierarchy.PrependLevelB(ref, readCode(complex, 188));
            // Held as a value, not as a reference into the record, because goComplex moves the
            // very cursor the record comes from.
            const dbArray<DbComplexFeatureUse> parents = complex.m_cursor.get()->m_usedInComplexFeature;
            walking = !parents.empty() && goComplex(parents[0].m_complexFeature);
        }
    }
    // On a complete walk the cursor still stands on the topmost complex feature, the one without a
    // parent, and that must be of class 1111. A walk that never got to a complex feature counts as
    // failed as well.
    const DbComplexFeature* last = reachedComplex ? complex.m_cursor.get() : nullptr;
    if (last == nullptr || last->m_featureClassCode != 1111) {
        AssertionFailed(kAreaFeatureProxyFDTASource, 207);
        return;
    }
    // Reached only after the class test, so a British hierarchy that broke off early is not
    // extended.
    if (last->m_isoCountryCode == "GBR")
        PrependGreatBritain(hierarchy);
}

void AreaFeatureProxyFDTA::MarkContainerUsed(const AdministrativeContainerFIPtr& container,
                                             const VyArray<AdministrativeContainerFIPtr>& list, VyArray<uint8_t>& flags)
{
    if (!MarkContainerInList(container, list, flags))
        AssertionFailed(kAreaFeatureProxyFDTASource, 466);
}

// The current area is itself the smallest unit here; the overload below does the work for any area
// reference.
void AreaFeatureProxyFDTA::AppendSmallestUnitPaths(const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                                   VyArray<SmallestUnitPathFIPtr>& out)
{
    AppendSmallestUnitPaths(m_cursor.currentRef(), postalInfos, out);
}

void AreaFeatureProxyFDTA::AppendSmallestUnitPaths(const dbReference<DbAreaFeature>& area,
                                                   const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                                   VyArray<SmallestUnitPathFIPtr>& out)
{
    AdministrativeContainerFIPtr unit(new AdministrativeContainerFDTA(area));
    // The empty second pointer says that the path has no sub-area below its unit.
    SmallestUnitPathFDTA::AppendPaths(unit, AdministrativeContainerFIPtr(), postalInfos, out);
}

// Appends paths for the order-8 units that are both related to this area and present in order8.
// With related units A and B and order8 holding B and C, only B is marked in order8Flags and gets
// paths, with this area as its sub-area. Without a common unit nothing is appended.
void AreaFeatureProxyFDTA::AppendSubAreaPaths(SubAreaVariant variant,
                                              const VyArray<CompositePostalInfoFDTA>& postalInfos,
                                              const VyArray<AdministrativeContainerFIPtr>& order8,
                                              VyArray<uint8_t>& order8Flags, VyArray<SmallestUnitPathFIPtr>& out)
{
    const SubAreaRule rule = AreaRuleOf(variant);
    AreaRelatedAreaCache& cache = SubAreaCache(variant);
    const uint32_t areaId = uint32_t(m_cursor.currentId());
    VyArray<AdministrativeContainerFIPtr> related;
    // The collector reads the record under m_cursor, which has to be the one areaId was taken
    // from, or the list would be filed under the wrong area. Its parameter hides the method's out,
    // so the related units go to the list the cache supplies and not among the paths.
    cache.Fetch(areaId, 5, related, [&](VyArray<AdministrativeContainerFIPtr>& out) {
        CollectRelatedOrder8Containers(rule.relationship, out);
    });
    VyArray<AdministrativeContainerFIPtr> common;
    IntersectAdministrativeContainers(related, order8, common);
    for (const AdministrativeContainerFIPtr& unit : common) {
        MarkContainerUsed(unit, order8, order8Flags);
        // Each unit gets a new sub-area container, so stamping the kind does not alter one that is
        // held elsewhere. The constructor's area kind is replaced by 3, 4 or 5 from the rule.
        auto* subArea = new AdministrativeContainerFDTA(m_cursor.currentRef());
        subArea->m_kind = rule.kind;
        SmallestUnitPathFDTA::AppendPaths(unit, AdministrativeContainerFIPtr(subArea), postalInfos, out);
    }
}

// Each variant needs its own cache, because the key is the area id alone and the same area has
// different units under another relationship.
AreaRelatedAreaCache& AreaFeatureProxyFDTA::SubAreaCache(SubAreaVariant variant)
{
    AreaRelatedAreaCache* caches = ThreadSubAreaCaches();
    switch (variant) {
    case SubArea1120:
        return caches[0];
    case SubArea3110:
        return caches[1];
    case SubArea9200:
        break;
    }
    return caches[2];
}

// Raising the counter makes the caches of all threads stale; the call after it empties those of
// the calling thread at once instead of at their next use.
void AreaFeatureProxyFDTA::ClearSubAreaCaches()
{
    g_subAreaRun.fetch_add(1, std::memory_order_acq_rel);
    ThreadSubAreaCaches();
}
