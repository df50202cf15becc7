/*
 * Determines the centre of an area or complex feature from the relationships the feature takes
 * part in. Named points are collected as candidates one relationship code at a time, and the one
 * that bears the wanted name is chosen, or else the first. An area without candidates falls back
 * to the mean of its line rectangles; a complex feature has no such fallback. The proxy passed in
 * must already stand on the feature, because its cursor's current record is read.
 */
#include "ImportFD/ImportFDTA/GeocodingFDTA/CityCentreFDTA.h"

#include <cstring>
#include <initializer_list>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr int32_t kCityCentreFDTACityCentreClass = 7379;
constexpr int32_t kFurtherCityCentreClass = 8000;
constexpr uint8_t kCityCentreFDTAPointPart = 1;
constexpr uint8_t kCityCentreFDTALinePart = 2;

// f(part) for every part of the category in the relationships of a code among uses.
template <class Codes, class F>
void ForEachPart(const dbArray<DbRelationshipUse>& uses, Codes codes, uint8_t category, F&& f)
{
    for (const DbRelationshipUse& use : uses) {
        if (!codes(use.m_relationshipCode))
            continue;
        DbRelationship relationship;
        if (!load(use.m_relationship, relationship))
            continue;
        for (const DbFeaturePart& part : relationship.m_partList)
            if (part.m_featureCategory == category)
                f(part);
    }
}

// Steps shared by areas and complex features: the candidates of the codes, chosen by name.
// False when there is no candidate; point and valid are then untouched.
bool ChooseCandidate(const dbArray<DbRelationshipUse>& uses, std::initializer_list<uint16_t> codes, const char* name,
                     DbCoord& point, bool& valid, bool& capital)
{
    // Candidates are gathered in the order of the codes, so the fallback to the first one prefers
    // the earlier codes of the list.
    VyArray<NamedCityCentreFI> candidates;
    for (uint16_t code : codes)
        CollectNamedCityCentres(uses, code, candidates);
    point = DbCoord();
    valid = false;
    // The search does not stop at a match: if several candidates bear the name, the last one sets
    // the point and the capital flag.
    for (NamedCityCentreFI& candidate : candidates)
        for (GDFName& candidateName : candidate.m_names)
            if (name != nullptr && std::strcmp(candidateName.GetText(), name) == 0) {
                point = candidate.m_position;
                valid = true;
                capital = candidate.m_capital != 0;
            }
    // The fallback leaves capital as the caller set it, because no candidate was matched by name.
    // Callers should therefore start it as false.
    if (!valid && candidates.GetSize() > 0) {
        point = candidates[0].m_position;
        valid = true;
    }
    return candidates.GetSize() > 0;
}
} // namespace

// Appends to candidates without clearing, so calls for several codes build one list. Points of
// other feature classes and points that cannot be selected are left out.
void CollectNamedCityCentres(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                             VyArray<NamedCityCentreFI>& candidates)
{
    PointFeatureProxyFDTA point;
    const auto code = [relationshipCode](uint16_t c) { return c == relationshipCode; };
    ForEachPart(uses, code, kCityCentreFDTAPointPart, [&](const DbFeaturePart& part) {
        const DbPointFeature* record = point.SelectAt(part.m_point);
        if (record == nullptr || (record->m_featureClassCode != kCityCentreFDTACityCentreClass &&
                                  record->m_featureClassCode != kFurtherCityCentreClass))
            return;
        NamedCityCentreFI candidate;
        candidate.m_position = DbCoord(record->m_rect.lowX(), record->m_rect.lowY());
        // The names are copied because the proxy moves on to another point with the next part.
        for (GDFName& n : point.GetOfficialNames())
            candidate.m_names.Add(n);
        candidate.m_capital = point.IsCountryCapital() ? 1 : 0;
        candidates.Add(candidate);
    });
}

DbCoord& CalculateAreaCityCentre(DbCoord& point, AreaFeatureProxyFDTA& area, const char* name, bool& valid,
                                 bool& capital)
{
    const DbAreaFeature* record = area.m_cursor.get();
    point = DbCoord();
    valid = false;
    if (record == nullptr)
        return point;
    // Id, class and relationships are copied up front, so the search and the log lines no longer
    // depend on the record pointer.
    const unsigned long long id = area.m_cursor.currentId();
    const int featureClass = int(record->m_featureClassCode);
    const dbArray<DbRelationshipUse> uses = record->m_usedInRelationship;
    if (ChooseCandidate(uses, {1016, 1006, 9502, 1029}, name, point, valid, capital))
        return point;
    XLogger::Instance()->Log(XLOG_PROGRESS, "Area without 7379 city centre: id(%llu), fc(%i)", id, featureClass);
    // Reads the same cursor again, which must still stand on the area. If this fails too, the
    // point is the default one and valid is false.
    CalculateGeometricCentre(point, area, valid);
    if (!valid)
        XLogger::Instance()->Log(XLOG_PROGRESS, "Unable to calc city centre: id(%llu), fc(%i)", id, featureClass);
    return point;
}

DbCoord& CalculateComplexCityCentre(DbCoord& point, ComplexFeatureProxyFDTA& complex, const char* name, bool& valid,
                                    bool& capital)
{
    const DbComplexFeature* record = complex.m_cursor.get();
    point = DbCoord();
    valid = false;
    if (record == nullptr)
        return point;
    const unsigned long long id = complex.m_cursor.currentId();
    const int featureClass = int(record->m_featureClassCode);
    const dbArray<DbRelationshipUse> uses = record->m_usedInRelationship;
    if (!ChooseCandidate(uses, {1006}, name, point, valid, capital))
        XLogger::Instance()->Log(
            XLOG_PROGRESS, "Unable to calc city centre of complex Feature Order8: id(%llu), fc(%i)", id, featureClass);
    return point;
}

DbCoord& CalculateGeometricCentre(DbCoord& point, AreaFeatureProxyFDTA& area, bool& computed)
{
    point = DbCoord();
    computed = false;
    const DbAreaFeature* record = area.m_cursor.get();
    if (record == nullptr)
        return point;
    // Each line adds both corners of its rectangle and counts twice, so lines weigh the same
    // whatever their length. Rectangles (0,0)-(10,20) and (10,0)-(30,20) give sums 50 and 40 over
    // a count of 4, hence the point (12,10), as the division drops the fraction. The sums have 64
    // bits because adding many coordinates could overflow 32.
    int64_t sumX = 0, sumY = 0, count = 0;
    const dbArray<DbRelationshipUse> uses = record->m_usedInRelationship;
    const auto codes = [](uint16_t c) { return c == 1019 || c == 1011; };
    ForEachPart(uses, codes, kCityCentreFDTALinePart, [&](const DbFeaturePart& part) {
        DbLineFeature line;
        if (!load(part.m_line, line))
            return;
        sumX += int64_t(line.m_rect.lowX()) + int64_t(line.m_rect.highX());
        sumY += int64_t(line.m_rect.lowY()) + int64_t(line.m_rect.highY());
        count += 2;
    });
    // Without a loaded line the count is 0; the test avoids the division and leaves computed
    // false.
    if (count != 0) {
        computed = true;
        point = DbCoord(int32_t(sumX / count), int32_t(sumY / count));
    }
    return point;
}
