/*
 * Answers questions about the line record under the cursor: its speed and classes, whether it can
 * be joined to another line, its names and RDS-TMC elements, and the areas around it. Speed, road
 * class and drawing category read the record directly, while the extra name and the RDS-TMC
 * elements wait for Load, which decodes the attributes into members that ResetCache empties. A
 * proxy therefore needs ResetCache when it moves to another record. The area getters share
 * CollectRelatedAreas, and GetAdministrativeContainers passes their lists to one area proxy that
 * appends the smallest-unit paths.
 */
#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"

#include <algorithm>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "DbAccess/DbGeneral/LineFeatureRules.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"

namespace {

const char* const kLineFeatureProxyFDNTSource = "LineFeatureProxyFDNT";

constexpr int32_t kRoadElement = 4110;
constexpr int32_t kFerryConnection = 4130;
constexpr int32_t kClass7500 = 7500;

// Base speeds by speed category (row) and column. The urban table starts at row 2, the others at
// row 1; the German table has six columns, the others seven.
constexpr uint8_t kUrban[7][7] = {
    {100, 80, 70, 40, 26, 20, 20}, {100, 72, 51, 40, 26, 20, 20}, {90, 65, 51, 40, 26, 20, 20},
    {70, 51, 47, 37, 26, 20, 20},  {50, 37, 32, 29, 26, 20, 20},  {45, 32, 29, 26, 22, 16, 16},
    {45, 29, 26, 22, 18, 11, 11},
};
// Six columns are enough here because TableSpeed uses the functional class itself as the column;
// for the other tables a form of way other than 1 shifts it one to the right.
constexpr uint8_t kGerman[8][6] = {
    {131, 131, 131, 131, 50, 50}, {130, 123, 116, 108, 50, 50}, {100, 98, 96, 93, 50, 50}, {90, 85, 81, 76, 45, 45},
    {70, 65, 61, 56, 36, 36},     {50, 45, 40, 36, 25, 25},     {30, 29, 27, 25, 15, 15}, {10, 10, 10, 9, 7, 7},
};
constexpr uint8_t kNorthAmerican[8][7] = {
    {131, 80, 75, 73, 70, 50, 50}, {130, 80, 75, 73, 70, 50, 50}, {100, 80, 65, 60, 55, 50, 50},
    {90, 78, 55, 51, 47, 45, 45},  {70, 70, 55, 50, 43, 36, 36},  {70, 70, 50, 45, 40, 25, 25},
    {70, 70, 40, 35, 25, 15, 15},  {70, 70, 40, 35, 20, 7, 7},
};
constexpr uint8_t kRestOfWorld[8][7] = {
    {131, 125, 125, 100, 80, 50, 50}, {130, 123, 123, 95, 75, 50, 50}, {100, 95, 93, 90, 70, 50, 50},
    {90, 85, 81, 78, 65, 45, 45},     {70, 70, 65, 60, 50, 36, 36},    {70, 70, 60, 50, 40, 25, 25},
    {70, 70, 60, 50, 25, 15, 15},     {70, 70, 60, 50, 20, 7, 7},
};
// The last row number of every table, whatever its first: eight rows from 1 and seven rows from 2
// both end at 8. A table with another number of rows would need its own limit in TableSpeed.
constexpr int kSlowestRow = 8;

// Read as a signed byte, so a value of 255 becomes -1. GetRoadClass and the column check in
// TableSpeed test for negative values for this reason.
int8_t FunctionalClass(const DbLineFeature& line)
{
    return int8_t(line.m_generalAttributes.m_functionalRoadClass);
}

// The base speed of a road element from its speed table.
uint32_t TableSpeed(const DbLineFeature& line)
{
    const DbGeneralAttributes& g = line.m_generalAttributes;
    const std::string& iso = line.m_isoCountryCode;
    int row = int16_t(g.m_speedCategory);
    // An urban link takes the urban table before the country is looked at, so a German urban link
    // does not use the German table. A country without a table of its own keeps RestOfWorld.
    enum { Urban, German, NorthAmerican, RestOfWorld } table = RestOfWorld;
    if (g.m_urbanLink) {
        table = Urban;
        // The urban table has no rows 0 and 1, so both use row 2 without a report. In the other
        // tables row 0 is out of range: it is reported and becomes row 8.
        if (row == 0 || row == 1)
            row = 2;
    } else if (iso == "DEU") {
        table = German;
    } else if (iso == "USA" || iso == "PRI" || iso == "VIR") {
        table = NorthAmerican;
    }
    const int firstRow = table == Urban ? 2 : 1;
    if (row < firstRow || row > kSlowestRow) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 520);
        row = kSlowestRow;
    }
    // Example for the rest of the world with speed category 4 and functional class 2: form of way
    // 1 stays in column 2 and gives 81, another form of way moves to column 3 and gives 78.
    int column = FunctionalClass(line);
    if (g.m_formOfWay != 1 && table != German)
        ++column;
    const int lastColumn = table == German ? 5 : 6;
    // Must follow the shift above, which can itself push the column past the end: functional class
    // 6 with a form of way other than 1 gives 7, which is reported and read as column 6.
    if (column < 0 || column > lastColumn) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 530);
        column = std::clamp(column, 0, lastColumn);
    }
    switch (table) {
    case Urban:
        return kUrban[row - 2][column];
    case German:
        return kGerman[row - 1][column];
    case NorthAmerican:
        return kNorthAmerican[row - 1][column];
    case RestOfWorld:
        break;
    }
    return kRestOfWorld[row - 1][column];
}

} // namespace

LineFeatureProxyFDNT::LineFeatureProxyFDNT() : m_regionalSettings(&RegionalSettingsManagerFDNT::Instance()) {}

LineFeatureProxyFDNT::~LineFeatureProxyFDNT() = default;

void LineFeatureProxyFDNT::ResetCache()
{
    FeatureProxyFDNT::ResetCache();
    m_countryCodeComputed = false;
    m_countryCode = 0;
    m_extraName = GDFName("", "");
    m_hasExtraName = false;
    m_rdsTmcElements.RemoveAll();
    m_filteredRdsTmcElements.RemoveAll();
}

// ---------------------------------------------------------------------------------------------
// Classifications

uint32_t LineFeatureProxyFDNT::GetAverageSpeed()
{
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 150);
        return 0;
    }
    const DbGeneralAttributes& g = record->m_generalAttributes;
    // A ferry gets a fixed 18 and never enters TableSpeed, so its speed category and functional
    // class are neither used nor reported. The reductions and the limit below still apply to it.
    uint32_t speed = record->m_featureClassCode == kFerryConnection ? 18u : TableSpeed(*record);
    // Multiplying first matters in integer arithmetic, since 4 / 5 alone is 0. Both reductions can
    // apply and each rounds down: 131 becomes 104 for the ramp, then 83 for the time restriction.
    if (g.m_ramp && record->m_isoCountryCode != "USA")
        speed = speed * 4 / 5;
    if (g.m_passengerCarFlow.m_timeRestricted)
        speed = speed * 4 / 5;
    // Stands for "no limit": it lies above every table speed (131 at most), so without a type 1
    // limit the final minimum returns the speed unchanged. With several, the lowest counts.
    uint32_t limit = 1000;
    for (const DbSpeedLimit& speedLimit : g.m_speedLimits)
        if (speedLimit.m_type == 1)
            limit = std::min<uint32_t>(limit, speedLimit.m_limit);
    // Converts once, after the lowest limit is known, and cuts off the fraction: 30 becomes 48.
    // The 1000 of a road without a limit becomes 1609 and still restricts nothing.
    if (m_regionalSettings->GetSettings(record->m_isoCountryCode.c_str()).m_milesPerHour != 0)
        limit = uint32_t(double(limit) * 1.6093);
    return std::min(speed, limit);
}

uint32_t LineFeatureProxyFDNT::GetRoadClass()
{
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 160);
        return 6;
    }
    const DbGeneralAttributes& g = record->m_generalAttributes;
    const uint8_t fow = g.m_formOfWay;
    const int8_t f = FunctionalClass(*record);
    if (fow == 1 && !g.m_ramp)
        return 0;
    // Only ramps with form of way 1 are left to be caught here. Those without additional info
    // count as class 0 like the motorway itself; the others fall through to the last form of way 1
    // test and get class 1.
    if (fow == 1 && g.m_additionalInfo.size() == 0)
        return 0;
    if (f >= 0 && f <= 1 && fow == 2)
        return 1;
    if (fow == 1)
        return 1;
    // Reached with a form of way other than 1, and for form of way 2 only when the functional
    // class is not 0 or 1. The order of the tests above guarantees this.
    return RoadClassBelowMotorways(*record, f);
}

uint32_t LineFeatureProxyFDNT::GetDrawingCategory()
{
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 170);
        return 4;
    }
    // Ferries must be sorted out before the next test, which reports every class other than a road
    // element and gives it the same 4 as a missing record.
    if (record->m_featureClassCode == kFerryConnection)
        return 7;
    if (record->m_featureClassCode != kRoadElement) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 299);
        return 4;
    }
    const DbGeneralAttributes& g = record->m_generalAttributes;
    return RoadDrawingCategory(*record, g.m_formOfWay == 1, g.m_functionalRoadClass);
}

bool LineFeatureProxyFDNT::IsMotorway()
{
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 180);
        return false;
    }
    return record->m_generalAttributes.m_formOfWay == 1;
}

bool LineFeatureProxyFDNT::CanMergeWith(LineFeatureProxyFDNT& other, const dbReference<DbPointFeature>& node)
{
    const DbLineFeature* record = m_cursor.get();
    const DbLineFeature* otherRecord = other.m_cursor.get();
    if (record == nullptr || otherRecord == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 200);
        return false;
    }
    // The address decides which proxy answers, because the category comes from a proxy and not
    // from a record. The callback therefore has to be given one of the two record objects
    // themselves; a copy of the first would be taken for the other line.
    auto drawingCategory = [&](const DbLineFeature& line) {
        return &line == record ? GetDrawingCategory() : other.GetDrawingCategory();
    };
    const bool sameClass = record->m_generalAttributes.m_functionalRoadClass ==
                           otherRecord->m_generalAttributes.m_functionalRoadClass;
    // The shared merge rules come first, so the relationship search of
    // MatchesRelatedClass7500Line, which loads further records for both lines, runs only for pairs
    // that have passed them.
    return CanMergeLineFeatures(*record, *otherRecord, node, sameClass, drawingCategory) &&
           MatchesRelatedClass7500Line() == other.MatchesRelatedClass7500Line();
}

bool LineFeatureProxyFDNT::HasSameGuidanceAttributes(LineFeatureProxyFDNT& other)
{
    const DbLineFeature* record = m_cursor.get();
    const DbLineFeature* otherRecord = other.m_cursor.get();
    if (record == nullptr || otherRecord == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 210);
        return false;
    }
    const DbGeneralAttributes& a = record->m_generalAttributes;
    const DbGeneralAttributes& b = otherRecord->m_generalAttributes;
    auto inRelationship2110 = [](const DbLineFeature& line) {
        for (const DbRelationshipUse& use : line.m_usedInRelationship)
            if (use.m_relationshipCode == 2110)
                return true;
        return false;
    };
    // A use in relationship 2110 on either line makes the answer false, even when both lines have
    // one: it is not compared but rules out equality. The road classes are compared as
    // GetRoadClass derives them, so different forms of way can still agree.
    return GetRoadClass() == other.GetRoadClass() && a.m_laneCategory == b.m_laneCategory &&
           a.m_pluralJunction == b.m_pluralJunction && a.m_fullyDigitized == b.m_fullyDigitized &&
           DbGeneralAttributes::SameSpeedLimits(a.m_speedLimits, b.m_speedLimits) && a.m_paved == b.m_paved &&
           !inRelationship2110(*record) && !inRelationship2110(*otherRecord);
}

// True when a 2200 relationship of this line contains a class 7500 line with "BT" 4 whose
// rectangle equals this line's own. Lines are matched by rectangle, not by object id.
// Relationships without such a part are passed over, and the search goes on after a mismatch.
bool LineFeatureProxyFDNT::MatchesRelatedClass7500Line()
{
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 410);
        return false;
    }
    // Local copies, so the loop does not read through the record pointer while it loads other
    // records.
    const dbRectangle ownRect = record->m_rect;
    const dbArray<DbRelationshipUse> uses = record->m_usedInRelationship;
    LineFeatureProxyFDNT part;
    for (const DbRelationshipUse& use : uses) {
        if (use.m_relationshipCode != 2200)
            continue;
        DbRelationship relationship;
        if (!load(use.m_relationship, relationship))
            continue;
        bool remembered = false;
        dbRectangle rect;
        for (const DbFeaturePart& p : relationship.m_partList) {
            if (p.m_featureCategory != 2)
                continue;
            // Decoded attributes belong to one record. Without the reset, GetAttributeBT could
            // answer with the value of the part visited before.
            part.ResetCache();
            const DbLineFeature* line = part.m_cursor.at(p.m_line);
            if (line == nullptr || line->m_featureClassCode != kClass7500)
                continue;
            const ValidInt bt = part.GetAttributeBT();
            if (!bt.IsValid())
                AssertionFailed(kLineFeatureProxyFDNTSource, 420);
            else if (bt.Value() == 4) {
                // The record is asked for again after the attributes were decoded instead of using
                // the earlier pointer. When several parts have "BT" 4, the last one's rectangle
                // remains.
                rect = part.m_cursor.get()->m_rect;
                remembered = true;
            }
        }
        if (!remembered)
            continue;
        if (rect == ownRect)
            return true;
        // This second pass does not influence the result. It reports a relationship in which no
        // line of another class has the remembered rectangle, and the search then goes on with the
        // next use.
        bool found = false;
        for (const DbFeaturePart& p : relationship.m_partList) {
            if (p.m_featureCategory != 2)
                continue;
            DbLineFeature line;
            if (load(p.m_line, line) && line.m_featureClassCode != kClass7500 && line.m_rect == rect)
                found = true;
        }
        if (!found)
            AssertionFailed(kLineFeatureProxyFDNTSource, 457);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Names, route numbers, country

int LineFeatureProxyFDNT::GetCountryCode()
{
    // A separate flag marks the value as known, so a country code of 0 is kept like any other.
    // Without a record the flag stays clear, and a call after positioning the cursor works the
    // code out.
    if (m_countryCodeComputed)
        return m_countryCode;
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 230);
        return 0;
    }
    m_countryCode = int(DbCountryCode::GetIdByISO3Code(record->m_isoCountryCode));
    m_countryCodeComputed = true;
    return m_countryCode;
}

MrString LineFeatureProxyFDNT::GetPreferredRouteNumber(unsigned char& type)
{
    // Set before the early return, so the caller gets type 0 with the empty text when there is no
    // record or the line is not a road element. Neither case is reported.
    type = 0;
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr || record->m_featureClassCode != kRoadElement)
        return MrString();
    return PreferredRouteNumber(GetRouteNumbers(), GetCountryCode(), *m_regionalSettings, type);
}

// On false, out keeps what the caller had in it. The flag, not the text, decides, so an "@X" field
// with an empty text still counts as a name.
bool LineFeatureProxyFDNT::GetExtraName(GDFName& out)
{
    if (!Load() || !m_hasExtraName)
        return false;
    out = m_extraName;
    return true;
}

void LineFeatureProxyFDNT::HandleAttribute(const DbSegAttributeField& field)
{
    if (IsCodeFDNT(field, "@X")) {
        // Runs for each field in stored order, so the last "@X" of a record wins.
        m_extraName = NameOfFieldFDNT(field);
        m_hasExtraName = true;
    }
}

// The RDS-TMC texts are in the general attributes and not in attribute fields. They are therefore
// read here, once per decoded record, rather than in HandleAttribute, which would add them again
// for every field.
void LineFeatureProxyFDNT::OnAttributesLoaded()
{
    const DbLineFeature* record = m_cursor.get();
    for (const std::string& text : record->m_generalAttributes.m_rdsTmc) {
        // A fresh element per text: nothing of an earlier one remains in its code fields.
        RdsTmcElementFI element;
        const MrString code(text.c_str());
        element.SetCode(code); // reports an invalid text
        if (!element.IsValid()) {
            XLogger::Instance()->Log(0x10000001, "Invalid RDS-TMC code '%s' on LineFeature (oid=%d) skipped",
                                     text.c_str(), int(m_cursor.currentId()));
            continue;
        }
        m_rdsTmcElements.Add(element);
    }
}

// ---------------------------------------------------------------------------------------------
// RDS-TMC

VyArray<RdsTmcElementFI>& LineFeatureProxyFDNT::GetAllRdsTmcElements()
{
    Load();
    return m_rdsTmcElements;
}

// Filters by country code and table number; text has no influence. The result is a member refilled
// by each call, so a reference from an earlier call shows the new selection, and a caller that
// needs both must copy the first.
VyArray<RdsTmcElementFI>& LineFeatureProxyFDNT::GetRdsTmcElements(MrString text, unsigned char countryCode,
                                                                  unsigned char tableNumber)
{
    (void)text;
    Load();
    m_filteredRdsTmcElements.RemoveAll();
    for (const RdsTmcElementFI& element : m_rdsTmcElements)
        if (element.m_countryCode == countryCode && element.m_locationTableNumber == tableNumber)
            m_filteredRdsTmcElements.Add(element);
    return m_filteredRdsTmcElements;
}

// ---------------------------------------------------------------------------------------------
// Areas and smallest-unit paths

namespace {
// The parts of a relationship are all CollectRelatedAreas reads of it.
const dbFieldSet<DbRelationship>& RelationshipParts()
{
    // One set for the whole run, built on first use. Reading ahead and the later load both use it,
    // so they ask for the same fields, and the address given to ReadAhead stays valid after the
    // call.
    static const dbFieldSet<DbRelationship> fields{"m_partList"};
    return fields;
}
} // namespace

// Gathers the relationship ids that the four area getters will load, one entry per expected read.
// A line used in one relationship each of 1001, 1011 and 1019 adds four ids. It appends, so ids
// already in related are kept.
void LineFeatureProxyFDNT::NoteReadAhead(const DbLineFeature& record, std::vector<oid_t>& related)
{
    // 1019 is read twice, for the named areas and for the postal districts.
    for (const DbRelationshipUse& use : record.m_usedInRelationship) {
        const uint16_t code = use.m_relationshipCode;
        if (code == 1001 || code == 1011 || code == 1019)
            related.push_back(use.m_relationship.getOid());
        if (code == 1019)
            related.push_back(use.m_relationship.getOid());
    }
}

void LineFeatureProxyFDNT::ReadRelatedAhead(std::vector<oid_t>& related, std::vector<oid_t>& attributes)
{
    (void)attributes;
    // The ids are moved away, so the caller must not count on the contents of related afterwards.
    // Without a database or without ids nothing is requested.
    if (ProDatabase* db = DbRelationship::GetDatabase(); db != nullptr && !related.empty())
        db->ReadAhead(DbRelationship::DbTable(), &RelationshipParts(), std::move(related));
}

// Appends to out in the order of the uses and their parts, without removing duplicates: an area
// found through two relationships is added twice. Relationships and areas that cannot be read are
// skipped.
void LineFeatureProxyFDNT::CollectRelatedAreas(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                                               int32_t featureClass, VyArray<AdministrativeContainerFIPtr>& out,
                                               GdfReadCache* cache)
{
    // The parts of a relationship and the class of an area are all that is read: an area holds
    // the relationships of every road element in it and is not decoded whole to learn its class.
    const dbFieldSet<DbRelationship>& kParts = RelationshipParts();
    static const dbFieldSet<DbAreaFeature> kClass{"m_featureClassCode"};
    DbRelationship relationship;
    for (const DbRelationshipUse& use : uses) {
        if (use.m_relationshipCode != relationshipCode)
            continue;
        if (!load(use.m_relationship, relationship, kParts))
            continue;
        for (const DbFeaturePart& part : relationship.m_partList) {
            if (part.m_featureCategory != 3)
                continue;
            // The few areas of a grid are met by every road element in them: their classes are
            // kept in the cache (read as the field alone, as here).
            DbAreaFeature area;
            int32_t known = 0;
            // With a cache only known is filled and area stays unread, so the comparison below has
            // to choose its source by the same test.
            const bool read = cache != nullptr ? cache->AreaClass(part.m_area, known) : load(part.m_area, area, kClass);
            // The class separates areas that share a relationship code: 1019 gives named areas
            // with 3120 and postal districts with 3136.
            if (read && (cache != nullptr ? known : area.m_featureClassCode) == featureClass)
                out.Add(AdministrativeContainerFIPtr(new AdministrativeContainerFI(part.m_area)));
        }
    }
}

namespace {
// The related areas of the line under the cursor; reported without a record.
void RelatedAreasOf(const DbLineFeature* record, uint16_t relationshipCode, int32_t featureClass,
                    VyArray<AdministrativeContainerFIPtr>& out, GdfReadCache* cache)
{
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 240);
        return;
    }
    LineFeatureProxyFDNT::CollectRelatedAreas(record->m_usedInRelationship, relationshipCode, featureClass, out,
                                              cache);
}
} // namespace

void LineFeatureProxyFDNT::GetOrder8Areas(VyArray<AdministrativeContainerFIPtr>& out)
{
    RelatedAreasOf(m_cursor.get(), 1001, 1119, out, GetReadCache());
}

void LineFeatureProxyFDNT::GetBuiltUpAreas(VyArray<AdministrativeContainerFIPtr>& out)
{
    RelatedAreasOf(m_cursor.get(), 1011, 3110, out, GetReadCache());
}

void LineFeatureProxyFDNT::GetNamedAreas(VyArray<AdministrativeContainerFIPtr>& out)
{
    RelatedAreasOf(m_cursor.get(), 1019, 3120, out, GetReadCache());
}

void LineFeatureProxyFDNT::GetPostalDistricts(VyArray<AdministrativeContainerFIPtr>& out)
{
    RelatedAreasOf(m_cursor.get(), 1019, 3136, out, GetReadCache());
}

// Walks from the named areas, then the built-up areas, then the order-8 areas. The order matters:
// each walk can set flags for areas of the later lists, which then start no walk of their own. If
// a named area's walk flags the only built-up area but not the order-8 area, the second loop
// appends nothing and the third still runs. Postal districts start no walk; they are only handed
// to the others.
void LineFeatureProxyFDNT::GetAdministrativeContainers(VyArray<SmallestUnitPathFIPtr>& out, bool& northAmerica)
{
    (void)northAmerica;
    const DbLineFeature* record = m_cursor.get();
    if (record == nullptr) {
        AssertionFailed(kLineFeatureProxyFDNTSource, 250);
        return;
    }
    const dbReference<DbPointFeature> toPoint = record->m_toPoint;
    VyArray<AdministrativeContainerFIPtr> districts, namedAreas, builtUps, order8s;
    GetPostalDistricts(districts);
    GetNamedAreas(namedAreas);
    GetBuiltUpAreas(builtUps);
    GetOrder8Areas(order8s);
    VyArray<uint8_t> builtUpFlags, order8Flags;
    // One zero per list entry, since the flags are addressed by the same index as the lists. A
    // shorter flag list would be read past its end in the loops below.
    for (int i = 0; i < builtUps.GetSize(); ++i)
        builtUpFlags.Add(0);
    for (int i = 0; i < order8s.GetSize(); ++i)
        order8Flags.Add(0);

    // One proxy serves all three loops. It is set up for the cache before its first positioning,
    // and goTo resets it each time so that nothing decoded for the previous area remains.
    AreaFeatureProxyFDNT area;
    AreaFeatureProxyFDNT::PrepareForWalk(area, GetReadCache());
    auto goTo = [&](const AdministrativeContainerFIPtr& container) {
        area.ResetCache();
        return AreaFeatureProxyFDNT::GoToForWalk(area, container->m_areaFeature);
    };
    for (const AdministrativeContainerFIPtr& namedArea : namedAreas)
        if (goTo(namedArea))
            area.AppendNamedAreaPaths(toPoint, districts, builtUps, order8s, order8Flags, builtUpFlags, out);
    // The flag is tested first, so an area already used is not even read. An area that cannot be
    // read is skipped, and the loop goes on.
    for (int i = 0; i < builtUps.GetSize(); ++i)
        if (builtUpFlags[i] == 0 && goTo(builtUps[i]))
            area.AppendBuiltUpPaths(toPoint, districts, order8s, order8Flags, out);
    for (int i = 0; i < order8s.GetSize(); ++i)
        if (order8Flags[i] == 0 && goTo(order8s[i]))
            area.AppendOrder8Paths(toPoint, districts, out);
}

// Appends to paths and leaves northAmerican as the caller set it; the local flag only satisfies
// the signature of GetAdministrativeContainers.
void LineFeatureProxyFDNT::GetSmallestUnitPaths(VyArray<SmallestUnitPathFIPtr>& paths, uint32_t& northAmerican)
{
    (void)northAmerican;
    bool northAmerica = false;
    GetAdministrativeContainers(paths, northAmerica);
}
