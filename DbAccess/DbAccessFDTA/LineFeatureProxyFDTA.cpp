/*
 * Answers questions about the current line record: its classification, country, names, route
 * numbers, RDS-TMC references and the administrative units it belongs to. While a record is
 * decoded, HandleAttribute spreads the fields over composite readers, and OnAttributesLoaded then
 * turns these into the lists that the getters hand out. The classifications and the country code
 * read the record straight from the cursor and need no decoding. The smallest-unit walks join
 * related containers or localities with the decoded postal infos and append paths to the caller's
 * array. All cached state belongs to one record, so ResetCache has to run before another record is
 * used.
 */
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbLocality.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/RoadClassificationFDTA.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"
#include "VyCommon/XLogger.h"

using namespace AttributeIndexFDTA;

namespace {

const char* const kLineFeatureProxyFDTASource = "LineFeatureProxyFDTA";

// The one feature class for which GetPreferredRouteNumber gives a number; for other classes it
// answers an empty text.
constexpr int32_t kLineFeatureProxyFDTARoadElement = 4110;

// Appends a new default reader to a composite array and answers it.
template <class Composite> Composite& AppendComposite(VyArrayExtL<Composite>& composites)
{
    // The reference returned below points into the array, so treat it as good only until the next
    // element is appended. HandleAttribute keeps to this: a new composite becomes current right
    // after it is appended.
    composites.Add(Composite());
    return composites[composites.GetUpperBound()];
}

// The text of a reader's name; empty for a name that is not set.
MrString MrTextOf(const GDFName& name)
{
    if (!name.IsValid())
        return MrString();
    GDFName copy(name);
    return MrString(copy.GetText());
}

// The first flag byte of a locality container from the side of its reference.
uint8_t SideFlag(uint8_t side)
{
    // CollectPostalInfos compares this flag with the value of a postal info. A locality on side
    // 'L' gets 1 and so rejects a postal info with value 2, while 0 rejects none.
    switch (side) {
    case 'L':
        return 1;
    case 'R':
        return 2;
    default:
        return 0; // 'B' and anything else
    }
}

} // namespace

// The world region is taken from the configuration once, at construction; a later change there
// does not reach an existing proxy.
LineFeatureProxyFDTA::LineFeatureProxyFDTA() : LineFeatureProxyFDTA(DbGDFConfig::GetWorldRegion()) {}

// The settings manager is a shared instance that the proxy points to but does not own.
LineFeatureProxyFDTA::LineFeatureProxyFDTA(int32_t worldRegion)
    : m_regionalSettings(&RegionalSettingsManagerFDTA::Instance()), m_worldRegion(worldRegion)
{
}

LineFeatureProxyFDTA::~LineFeatureProxyFDTA() = default;

void LineFeatureProxyFDTA::ResetCache()
{
    // The house-number range is written only while the attributes are decoded (and never handed
    // out to be changed): a range not decoded since the last reset is still empty.
    const bool decoded = IsLoaded();
    // The loaded state has to be read before this call, which resets it. The call also drops the
    // current composite, which may point into one of the arrays emptied below.
    FeatureProxyFDTA::ResetCache();
    if (decoded)
        m_houseNumberRange = CompositeHNRangeFDTA();
    m_officialNameComposites.RemoveAll();
    m_alternateNameComposites.RemoveAll();
    m_routeNumberComposites.RemoveAll();
    m_streetIdComposites.RemoveAll();
    m_streetCodeComposites.RemoveAll();
    m_postalInfoComposites.RemoveAll();
    m_rdsTmcComposites.RemoveAll();
    m_rdsTmcElements.RemoveAll();
    m_filteredRdsTmcElements.RemoveAll();
    // The country code is cached apart from the decoded attributes, under its own flag. Without
    // this line the next record would answer with the country of the previous one.
    m_countryCodeComputed = false;
    m_countryCode = 0;
}

// ---------------------------------------------------------------------------------------------
// Classifications

bool LineFeatureProxyFDTA::CountsInMiles()
{
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr)
        return false;
    // A nonzero miles-per-hour setting of the record's country means miles. A missing record gives
    // false without a report, because GetAverageSpeed reports it right afterwards through
    // ClassifyRecord.
    return m_regionalSettings->GetSettings(record->m_isoCountryCode.c_str()).m_milesPerHour != 0;
}

// The classification of the current record; fallback (and a report at line) without one.
template <class Result, class Classify>
Result LineFeatureProxyFDTA::ClassifyRecord(int line, Result fallback, Classify&& classify)
{
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        // The number tells which getter met the missing record: 150 average speed, 160 road class,
        // 170 drawing category, 180 motorway, 190 routable. Since classify is called only with a
        // record, the lambdas need no null test.
        AssertionFailed(kLineFeatureProxyFDTASource, line);
        return fallback;
    }
    return classify(*record);
}

uint32_t LineFeatureProxyFDTA::GetAverageSpeed()
{
    const bool miles = CountsInMiles();
    return ClassifyRecord(150, 0u, [&](const DbLineFeature& record) {
        return RoadClassificationFDTA::GetAverageSpeed(record, m_worldRegion, miles);
    });
}

uint32_t LineFeatureProxyFDTA::GetRoadClass()
{
    return ClassifyRecord(160, 6u, [&](const DbLineFeature& record) {
        return RoadClassificationFDTA::GetRoadClass(record, m_worldRegion);
    });
}

uint32_t LineFeatureProxyFDTA::GetDrawingCategory()
{
    return ClassifyRecord(170, 4u, [&](const DbLineFeature& record) {
        return RoadClassificationFDTA::GetDrawingCategory(record, m_worldRegion);
    });
}

bool LineFeatureProxyFDTA::IsMotorway()
{
    return ClassifyRecord(180, false, [&](const DbLineFeature& record) {
        return RoadClassificationFDTA::IsMotorway(record, m_worldRegion);
    });
}

// Unlike the other four classifications, this one does not depend on the world region.
bool LineFeatureProxyFDTA::IsRoutable()
{
    return ClassifyRecord(190, false,
                          [](const DbLineFeature& record) { return RoadClassificationFDTA::IsRoutable(record); });
}

bool LineFeatureProxyFDTA::CanMergeWith(LineFeatureProxyFDTA& other, const dbReference<DbPointFeature>& node)
{
    const DbLineFeature* record = m_cursor.get();
    const DbLineFeature* otherRecord = other.m_cursor.get();
    if (record == nullptr || otherRecord == nullptr) {
        AssertionFailed(kLineFeatureProxyFDTASource, 200);
        return false;
    }
    // GetAuxiliaryFlag below answers false, so two proxies using it pass this test and
    // RoadClassificationFDTA decides. A proxy that answers differently from its partner is refused
    // before the records are compared.
    if (GetAuxiliaryFlag() != other.GetAuxiliaryFlag())
        return false;
    return RoadClassificationFDTA::CanMergeWith(*record, *otherRecord, node, m_worldRegion);
}

// The answer depends on neither record: it is false even for a proxy compared with itself.
bool LineFeatureProxyFDTA::HasSameGuidanceAttributes(LineFeatureProxyFDTA&)
{
    return false;
}

bool LineFeatureProxyFDTA::GetAuxiliaryFlag()
{
    return false;
}

// ---------------------------------------------------------------------------------------------
// Country, names and route numbers

int LineFeatureProxyFDTA::GetCountryCode()
{
    if (m_countryCodeComputed)
        return m_countryCode;
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDTASource, 210);
        return 0;
    }
    // A lookup function, when set, replaces the country table completely; its answer is taken as
    // it is, 0 included.
    m_countryCode = m_countryLookup ? m_countryLookup(record->m_isoCountryCode)
                                    : int(DbCountryCode::GetIdByISO3Code(record->m_isoCountryCode));
    // The separate flag lets a code of 0 be cached like any other. The error exit above leaves it
    // false, so a later call with a record still computes the code.
    m_countryCodeComputed = true;
    return m_countryCode;
}

MrString LineFeatureProxyFDTA::GetPreferredRouteNumber(unsigned char& type)
{
    // Cleared first, so that the early return below leaves a defined value. A missing record is
    // not reported here; it gives an empty text, just as a foreign feature class does.
    type = 0;
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr || record->m_featureClassCode != kLineFeatureProxyFDTARoadElement)
        return MrString();
    return PreferredRouteNumber(GetRouteNumbers(), GetCountryCode(), *m_regionalSettings, type);
}

bool LineFeatureProxyFDTA::GetExtraName(GDFName&)
{
    return false;
}

// The result refers to the cached member, which ResetCache overwrites; copy the range to keep it
// beyond the current record.
const CompositeHNRangeFDTA& LineFeatureProxyFDTA::GetHouseNumberRange()
{
    Load();
    return m_houseNumberRange;
}

// ---------------------------------------------------------------------------------------------
// Decoding

void LineFeatureProxyFDTA::HandleAttribute(const DbSegAttributeField& field)
{
    // The open composite gets the first chance at each field. Without this order, a field that
    // belongs to it could start another composite or end up on the stack.
    if (OfferToCurrentComposite(field))
        return;
    CompositeAttributeFDTA* composite = nullptr;
    switch (IndexOfFieldFDTA(field)) {
    case AN:
        composite = &AppendComposite(m_alternateNameComposites);
        break;
    case HS:
        // A record has a single house-number range, so a second HS field that reaches this case
        // goes to the same reader, whereas the other cases append a new one.
        composite = &m_houseNumberRange;
        break;
    case ON:
        composite = &AppendComposite(m_officialNameComposites);
        break;
    case RN:
        composite = &AppendComposite(m_routeNumberComposites);
        break;
    case RD:
        composite = &AppendComposite(m_rdsTmcComposites);
        break;
    case O4:
        composite = &AppendComposite(m_streetCodeComposites);
        break;
    case I7:
        composite = &AppendComposite(m_streetIdComposites);
        break;
    // Either of the two codes opens a new postal info, so one that the open composite declines
    // begins the next postal info.
    case M5:
    case S5:
        composite = &AppendComposite(m_postalInfoComposites);
        break;
    default:
        // A plain field does not close the open composite, which is offered the next field again.
        // The stack is handed to composites with each field, so those started later can look back
        // at what was pushed here.
        PushOnStack(ResolveFieldFDTA(field), field);
        return;
    }
    // This replaces the open composite even when it never reported complete. If the new one
    // declines its start field, 692 is reported and the reader stays in its array all the same.
    StartComposite(*composite, field, kLineFeatureProxyFDTASource, 692);
}

void LineFeatureProxyFDTA::OnAttributesLoaded()
{
    // Names are copied position by position, unset ones included, so name i and composite i
    // describe the same attribute.
    m_officialNames.SetSize(m_officialNameComposites.GetSize());
    for (int i = 0; i < m_officialNameComposites.GetSize(); ++i)
        m_officialNames[i] = m_officialNameComposites[i].m_name;
    m_alternateNames.SetSize(m_alternateNameComposites.GetSize());
    for (int i = 0; i < m_alternateNameComposites.GetSize(); ++i)
        m_alternateNames[i] = m_alternateNameComposites[i].m_name;
    // Both steps need finished composites, because parts of a route number or an RDS-TMC reference
    // may arrive in fields after the one that starts it.
    BuildRouteNumbers();
    BuildRdsTmcElements();
}

void LineFeatureProxyFDTA::BuildRouteNumbers()
{
    const DbLineFeature* record = m_cursor.get();
    for (int i = 0; i < m_routeNumberComposites.GetSize(); ++i) {
        CompositeRouteNumberInfoFDTA& composite = m_routeNumberComposites[i];
        // A composite without a type cannot be ranked, so it is logged and left out. Positions in
        // m_routeNumbers therefore need not match those in m_routeNumberComposites.
        if (!composite.m_routeNumberType.IsValid()) {
            XLogger::Instance()->Log(0x10000001, "No RouteNumber on LineFeature (oid=%d)", int(m_cursor.currentId()));
            continue;
        }
        // The route level comes from country-specific settings, so without a country code the
        // number is left out, here without a log line.
        if (record->m_isoCountryCode.empty())
            continue;
        const RegionalSettingsFDTA& settings = m_regionalSettings->GetFlavourSettings(record->m_isoCountryCode.c_str());
        const std::string text = MrTextOf(composite.m_routeNumber).ToLatin1();
        const uint32_t level = settings.GetRouteLevel(uint32_t(composite.m_routeNumberType.Value()), text.c_str());
        // Level 31 passes silently and 32 is reported, but in both cases the route number is
        // added.
        if (level >= 32)
            AssertionFailed(kLineFeatureProxyFDTASource, 799);
        // The Latin-1 text serves only to find the level; the stored route number keeps the name
        // as decoded.
        m_routeNumbers.Add(RouteNumber(int(level), composite.m_routeNumber));
    }
}

void LineFeatureProxyFDTA::BuildRdsTmcElements()
{
    for (int i = 0; i < m_rdsTmcComposites.GetSize(); ++i) {
        CompositeRdsTmcFDTA& composite = m_rdsTmcComposites[i];
        // A fresh element per reference: nothing of an earlier one remains in its code fields.
        RdsTmcElementFI element;
        const MrString code = MrTextOf(composite.m_reference);
        element.SetCode(code); // reports an invalid code
        // Dropping invalid codes here keeps m_rdsTmcElements to valid elements, so
        // GetRdsTmcElements can filter without checking validity again.
        if (!element.IsValid()) {
            XLogger::Instance()->Log(0x10000001, "Invalid RDS-TMC code '%s' on LineFeature (oid=%d) skipped",
                                     code.ToLatin1().c_str(), int(m_cursor.currentId()));
            continue;
        }
        element.SetSecondText(composite.m_hasSecondText ? MrTextOf(composite.m_secondText) : MrString());
        m_rdsTmcElements.Add(element);
    }
}

// ---------------------------------------------------------------------------------------------
// RDS-TMC

VyArray<RdsTmcElementFI>& LineFeatureProxyFDTA::GetAllRdsTmcElements()
{
    Load();
    return m_rdsTmcElements;
}

VyArray<RdsTmcElementFI>& LineFeatureProxyFDTA::GetRdsTmcElements(MrString text, unsigned char countryCode,
                                                                  unsigned char tableNumber)
{
    Load();
    // With nothing to filter, the empty full list is returned itself; a caller may thus receive
    // either of the two member arrays and should not change it.
    if (m_rdsTmcElements.GetSize() == 0)
        return m_rdsTmcElements;
    // The filtered list is one shared member: each call that gets here overwrites the result an
    // earlier call returned.
    m_filteredRdsTmcElements.RemoveAll();
    for (int i = 0; i < m_rdsTmcElements.GetSize(); ++i) {
        const RdsTmcElementFI& element = m_rdsTmcElements[i];
        if (element.m_countryCode != countryCode || element.m_locationTableNumber != tableNumber)
            continue;
        // The text is compared only for an element that carries a table version, and without
        // regard to case: "a1" matches "A1". An element without a version passes for whatever text
        // is asked.
        if (element.m_hasTableVersion == 1 && element.m_tableVersion.CompareNoCase(text) != 0)
            continue;
        m_filteredRdsTmcElements.Add(element);
    }
    return m_filteredRdsTmcElements;
}

// ---------------------------------------------------------------------------------------------
// Areas and smallest-unit paths

void LineFeatureProxyFDTA::CollectRelated(uint16_t relationshipCode, int32_t featureClass,
                                          VyArray<AdministrativeContainerFIPtr>& out)
{
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDTASource, 220);
        return;
    }
    AreaFeatureProxyFDTA::CollectRelatedContainers(record->m_usedInRelationship, relationshipCode, featureClass, out,
                                                   GetReadCache());
}

void LineFeatureProxyFDTA::GetOrder8Areas(VyArray<AdministrativeContainerFIPtr>& out)
{
    CollectRelated(1001, 1119, out);
}

void LineFeatureProxyFDTA::GetBuiltUpAreas(VyArray<AdministrativeContainerFIPtr>& out)
{
    CollectRelated(1011, 3110, out);
}

void LineFeatureProxyFDTA::GetClass9200Areas(VyArray<AdministrativeContainerFIPtr>& out)
{
    CollectRelated(1003, 9200, out);
}

void LineFeatureProxyFDTA::GetOrder9Areas(VyArray<AdministrativeContainerFIPtr>& out)
{
    CollectRelated(9501, 1120, out);
}

void LineFeatureProxyFDTA::CollectPostalInfos(VyArray<CompositePostalInfoFDTA>& out,
                                              AdministrativeContainerFDTA& container)
{
    if (!Load())
        return;
    for (int i = 0; i < m_postalInfoComposites.GetSize(); ++i) {
        const CompositePostalInfoFDTA& info = m_postalInfoComposites[i];
        const int32_t value = info.m_unused.Value();
        if (value != 0)
            AssertionFailed(kLineFeatureProxyFDTASource, 759);
        // A postal info is left out only when both values are nonzero and differ: value 1 against
        // m_flag1 2 is skipped, 1 against 1 is kept, and a 0 on either side keeps it.
        if (value != 0 && container.m_flag1 != 0 && value != int32_t(container.m_flag1))
            continue;
        out.Add(info);
    }
}

namespace {
// The relationships of the European walk (CollectRelated of GetOrder8Areas, GetOrder9Areas,
// GetBuiltUpAreas and GetClass9200Areas).
bool WalkedRelationship(uint16_t code)
{
    // Keep these codes in step with the ones passed to CollectRelated. A code missing here is
    // still walked, but its relationships are not read ahead.
    return code == 1001 || code == 9501 || code == 1011 || code == 1003;
}
} // namespace

// Only appends to related, so the ids of several records can be gathered before one call of
// ReadRelatedAhead. Duplicates are not removed.
void LineFeatureProxyFDTA::NoteReadAhead(const DbLineFeature& record, std::vector<oid_t>& related)
{
    if (record.m_isoCountryCode == "USA" || record.m_isoCountryCode == "CAN")
        return; // the North-American walk reads localities
    for (const DbRelationshipUse& use : record.m_usedInRelationship)
        if (WalkedRelationship(use.m_relationshipCode))
            related.push_back(use.m_relationship.getOid());
}

void LineFeatureProxyFDTA::ReadRelatedAhead(std::vector<oid_t>& related, std::vector<oid_t>& attributes)
{
    ProDatabase* db = DbRelationship::GetDatabase();
    if (db == nullptr || related.empty())
        return;
    // The ids are moved out of related, so the caller must not rely on its contents afterwards.
    db->ReadAhead(DbRelationship::DbTable(), &AreaFeatureProxyFDTA::RelationshipFields(), std::move(related),
                  [&](oid_t, const void* read) {
                      // Gathers the segmented attributes of the relationships just read, so that
                      // the caller can fetch those in a further step. The cast holds because the
                      // table read is that of DbRelationship.
                      for (const dbReference<DbSegmentedAttribute>& ref :
                           static_cast<const DbRelationship*>(read)->m_segAttributeList)
                          attributes.push_back(ref.getOid());
                  });
}

void LineFeatureProxyFDTA::GetAdministrativeContainers(VyArray<SmallestUnitPathFIPtr>& out, bool& northAmerica)
{
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDTASource, 230);
        return;
    }
    // The country test has to agree with the one in NoteReadAhead, or the relationships are read
    // ahead for the wrong walk.
    if (record->m_isoCountryCode == "USA" || record->m_isoCountryCode == "CAN") {
        NorthAmericanWalk(out);
        // The flag is raised but not cleared on the other branch, so the caller has to start it at
        // false, as GetSmallestUnitPaths does. Its own northAmerican follows the same rule.
        northAmerica = true;
    } else {
        EuropeanWalk(out);
    }
}

void LineFeatureProxyFDTA::GetSmallestUnitPaths(VyArray<SmallestUnitPathFIPtr>& paths, uint32_t& northAmerican)
{
    bool northAmerica = false;
    GetAdministrativeContainers(paths, northAmerica);
    if (northAmerica)
        northAmerican = 1;
}

// Works in two passes. Sub-areas come first and build paths with the order-8 units, marking in
// flags the units they cover; then each unit still unmarked gets paths of its own. With two units
// and flags ending as {1, 0}, only the second is handled in the second pass.
void LineFeatureProxyFDTA::EuropeanWalk(VyArray<SmallestUnitPathFIPtr>& out)
{
    VyArray<AdministrativeContainerFIPtr> order8, order9, builtUp, class9200;
    GetOrder8Areas(order8);
    GetOrder9Areas(order9);
    GetBuiltUpAreas(builtUp);
    GetClass9200Areas(class9200);
    // Runs parallel to order8, one entry per unit, so both must keep the same size and order.
    VyArray<uint8_t> flags;
    for (int i = 0; i < order8.GetSize(); ++i)
        flags.Add(0);

    struct SubAreas {
        VyArray<AdministrativeContainerFIPtr>* containers;
        AreaFeatureProxyFDTA::SubAreaVariant variant;
    };
    // The order of the groups fixes the order of their paths in out, and later groups see the
    // flags set by earlier ones.
    const SubAreas subAreas[] = {{&class9200, AreaFeatureProxyFDTA::SubArea9200},
                                 {&builtUp, AreaFeatureProxyFDTA::SubArea3110},
                                 {&order9, AreaFeatureProxyFDTA::SubArea1120}};
    for (const SubAreas& group : subAreas) {
        for (int i = 0; i < group.containers->GetSize(); ++i) {
            auto* container = dynamic_cast<AdministrativeContainerFDTA*>((*group.containers)[i].Get());
            if (container == nullptr)
                continue;
            AreaFeatureProxyFDTA area;
            area.SetReadCache(GetReadCache());
            VyArray<CompositePostalInfoFDTA> postalInfos;
            // The postal infos come from this line's attributes, not from the area; the container
            // merely filters them by its m_flag1.
            CollectPostalInfos(postalInfos, *container);
            area.ResetCache();
            if (area.m_cursor.at(container->m_areaFeature) == nullptr) {
                // A sub-area of the walk is an area feature; anything else has no sub-area paths.
                AssertionFailed(kLineFeatureProxyFDTASource, 240);
                continue;
            }
            area.AppendSubAreaPaths(group.variant, postalInfos, order8, flags, out);
        }
    }

    for (int i = 0; i < order8.GetSize(); ++i) {
        // A sub-area has already produced a path with this unit, so another one without the
        // sub-area would repeat it.
        if (flags[i] != 0)
            continue;
        auto* container = dynamic_cast<AdministrativeContainerFDTA*>(order8[i].Get());
        if (container == nullptr)
            continue;
        VyArray<CompositePostalInfoFDTA> postalInfos;
        CollectPostalInfos(postalInfos, *container);
        // The paths need the unit's reference alone, of a unit that exists: its class code is
        // read (through the read cache when there is one).
        GdfReadCache* cache = GetReadCache();
        int32_t featureClass = 0;
        // A container of another kind, or a unit that cannot be read, adds no path. The class code
        // itself is not used further; reading it only shows that the unit exists.
        if (container->m_kind == AdministrativeContainerFI::AreaFeature) {
            DbAreaFeature area;
            if (cache != nullptr ? cache->AreaClass(container->m_areaFeature, featureClass)
                                 : load(container->m_areaFeature, area, AreaFeatureProxyFDTA::ClassCodeField()))
                AreaFeatureProxyFDTA::AppendSmallestUnitPaths(container->m_areaFeature, postalInfos, out);
        } else if (container->m_kind == AdministrativeContainerFI::ComplexFeature) {
            DbComplexFeature complex;
            if (cache != nullptr
                    ? cache->ComplexClass(container->m_complexFeature, featureClass)
                    : load(container->m_complexFeature, complex, AreaFeatureProxyFDTA::ComplexClassCodeField()))
                ComplexFeatureProxyFDTA::AppendSmallestUnitPaths(container->m_complexFeature, postalInfos, out);
        }
    }
}

void LineFeatureProxyFDTA::NorthAmericanWalk(VyArray<SmallestUnitPathFIPtr>& out)
{
    const DbLineFeature* record = m_cursor.get();
    // The walk reads other records; keep what it needs of this one.
    const int oid = int(m_cursor.currentId());
    const dbArray<DbLocalityReference> references = record->m_localityReferences;
    for (const DbLocalityReference& reference : references) {
        DbLocality locality;
        const bool loaded = load(reference.m_locality, locality);
        if (!loaded || locality.m_cityCentre.isNull()) {
            XLogger::Instance()->Log(0x10000100, "Do not have CityCentre on Locality with OID:%d",
                                     int(reference.m_locality.getOid()));
            // A failure at priority 1 ends the walk, while at other priorities only that reference
            // is skipped. With priorities 1 and 2, a failing first leaves no paths from either; a
            // failing second leaves those of the first in place.
            if (reference.m_priority == 1)
                break;
            continue;
        }
        PointFeatureProxyFDTA point;
        point.ResetCache();
        // Stays empty when the city centre cannot be read or gives no container; the paths are
        // built nevertheless, with the locality alone.
        AdministrativeContainerFIPtr level3;
        if (point.m_cursor.at(locality.m_cityCentre) != nullptr) {
            AdministrativeContainerFDTA* container = point.GetAdministrativeContainer();
            if (container != nullptr)
                level3 = AdministrativeContainerFIPtr(container);
        }
        auto* localityContainer = new AdministrativeContainerFDTA(reference.m_locality);
        // Has to be set before CollectPostalInfos, which filters by it: side 'R' gives 2, so a
        // postal info with value 1 is left out.
        localityContainer->m_flag1 = SideFlag(reference.m_side);
        // The paths built for this reference all share this one locality container.
        const AdministrativeContainerFIPtr localityPtr(localityContainer);

        VyArray<CompositePostalInfoFDTA> postalInfos;
        CollectPostalInfos(postalInfos, *localityContainer);
        // One path per postal info, so a locality for which none is left adds no path.
        for (int i = 0; i < postalInfos.GetSize(); ++i) {
            auto* path =
                new SmallestUnitPathFDTA(level3, AdministrativeContainerFIPtr(), AdministrativeContainerFIPtr());
            path->m_locality = localityPtr;
            path->m_northAmerican = 1;
            path->m_priority = reference.m_priority;
            path->SetPostalInfo(postalInfos[i]);
            out.Add(SmallestUnitPathFIPtr(path));
        }
    }
    // Paths that the caller's array already held count here too, so the message means that the
    // array is empty as a whole.
    if (out.GetSize() == 0)
        XLogger::Instance()->Log(0x10000100, "Do not have valid LocalityReference on LineFeature with OID:%d", oid);
}
