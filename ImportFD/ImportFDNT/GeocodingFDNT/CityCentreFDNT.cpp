/*
 * Searches the point features that an area's relationships lead to for one that bears a given name
 * and, in the same pass, for one that bears a second name. Find collects the candidates and
 * compares their names, then falls back to the first candidate and at last to an estimate from
 * line features, which it marks in the Result. The proxy has to be selected on the area
 * beforehand, because Find and EstimateCityCentre both read its current record; without one they
 * give back default values.
 */
#include "ImportFD/ImportFDNT/GeocodingFDNT/CityCentreFDNT.h"

#include <climits>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/PointFeatureProxyFDNT.h"
#include "VyCommon/XLogger.h"

namespace {
constexpr uint32_t kCreation = 0x10000004;
constexpr int32_t kCityCentreClass = 7379;
constexpr uint8_t kPointPart = 1;
constexpr uint8_t kLinePart = 2;
constexpr int32_t kEstimateKey = 10168;
} // namespace

void CityCentreSearchFDNT::CollectCityCentres(const dbArray<DbRelationshipUse>& uses, uint16_t code,
                                              VyArray<NamedCityCentreFI>& candidates)
{
    PointFeatureProxyFDNT point;
    for (const DbRelationshipUse& use : uses) {
        if (use.m_relationshipCode != code)
            continue;
        DbRelationship relationship;
        if (!load(use.m_relationship, relationship))
            continue;
        for (const DbFeaturePart& part : relationship.m_partList) {
            if (part.m_featureCategory != kPointPart)
                continue;
            const DbPointFeature* record = point.SelectAt(part.m_point);
            if (record == nullptr || record->m_featureClassCode != kCityCentreClass)
                continue;
            NamedCityCentreFI candidate;
            candidate.m_position = DbCoord(record->m_rect.lowX(), record->m_rect.lowY());
            for (GDFName& name : point.GetOfficialNames())
                candidate.m_names.Add(name);
            candidate.m_value = uint32_t(point.GetPopulation());
            // 255 is the start value for a point without bounding kinds, which therefore can't
            // become a capital. Kinds 3, 1 and 0 give 0 and, with IsCapital, set the flag; kinds 3
            // and 1 give 1 and don't.
            unsigned smallest = 255;
            for (unsigned char kind : point.GetBoundingLineKinds())
                if (kind < smallest)
                    smallest = kind;
            if (point.IsCapital() && smallest == 0) {
                candidate.m_capital = 1;
                XLogger::Instance()->Log(kCreation, "Capital of country found.");
            }
            candidates.Add(candidate);
            // Code 1016 counts under 10169 and 101601, code 9906 under 99069 and 990601, so
            // neither meets the 10168 of the estimates.
            m_distribution.Add(10 * int32_t(code) + 9);
            m_distribution.Add(100 * int32_t(code) + 1);
        }
    }
}

DbCoord CityCentreSearchFDNT::EstimateCityCentre(AreaFeatureProxyFDNT& area, bool& success)
{
    success = false;
    const DbAreaFeature* record = area.m_cursor.get();
    if (record == nullptr)
        return DbCoord();
    // The sums have 64 bits because adding up many 32-bit corners could overflow the coordinate
    // type.
    int64_t sumX = 0, sumY = 0, n = 0;
    const dbArray<DbRelationshipUse> uses = record->m_usedInRelationship;
    for (const DbRelationshipUse& use : uses) {
        if (use.m_relationshipCode != 1019 && use.m_relationshipCode != 1011)
            continue;
        DbRelationship relationship;
        if (!load(use.m_relationship, relationship))
            continue;
        for (const DbFeaturePart& part : relationship.m_partList) {
            DbLineFeature line;
            if (part.m_featureCategory != kLinePart || !load(part.m_line, line))
                continue;
            // Each line gives two corners, hence the step of 2 in n. Lines from x 0 to 10 and from
            // 20 to 40 give 70 / 4, which the integer division cuts to 17. A line reached through
            // several relationships weighs in each time.
            sumX += int64_t(line.m_rect.lowX()) + int64_t(line.m_rect.highX());
            sumY += int64_t(line.m_rect.lowY()) + int64_t(line.m_rect.highY());
            n += 2;
        }
    }
    if (n == 0)
        return DbCoord();
    success = true;
    m_distribution.Add(kEstimateKey);
    return DbCoord(int32_t(sumX / n), int32_t(sumY / n));
}

CityCentreSearchFDNT::Result CityCentreSearchFDNT::Find(AreaFeatureProxyFDNT& area, const std::string& name1,
                                                        const std::string& name2)
{
    Result r;
    const DbAreaFeature* record = area.m_cursor.get();
    if (record == nullptr)
        return r;
    const unsigned long long id = area.m_cursor.currentId();
    const int featureClass = int(record->m_featureClassCode);
    const dbArray<DbRelationshipUse> uses = record->m_usedInRelationship;
    VyArray<NamedCityCentreFI> candidates;
    // The order matters for the fallback: candidates[0] is a centre of 9906 only when 1016 gave
    // none.
    CollectCityCentres(uses, 1016, candidates);
    CollectCityCentres(uses, 9906, candidates);

    bool found1 = false;
    // Both names share one capital flag, so the last match of either sets it; within a candidate
    // the second name is compared after the first.
    for (NamedCityCentreFI& candidate : candidates) {
        for (GDFName& name : candidate.m_names) {
            if (name1 != name.GetText())
                continue;
            r.position = candidate.m_position;
            r.population1 = int32_t(candidate.m_value);
            r.capital = candidate.m_capital != 0;
            found1 = true;
        }
        for (GDFName& name : candidate.m_names) {
            if (name2 != name.GetText())
                continue;
            r.position2 = candidate.m_position;
            r.population2 = int32_t(candidate.m_value);
            r.capital = candidate.m_capital != 0;
            r.found2 = true;
        }
    }
    if (found1)
        return r;
    // A match of the second name alone also comes here: position is then the first candidate's,
    // while position2 and population2 stay as matched. population1 remains 0, because no candidate
    // bears the first name.
    if (candidates.GetSize() > 0) {
        r.position = candidates[0].m_position;
        if (name1 == name2) {
            r.position2 = r.position;
            r.population2 = int32_t(candidates[0].m_value);
            r.found2 = true;
        }
        return r;
    }
    XLogger::Instance()->Log(XLOG_PROGRESS, "Area without 7379 city centre: id(%llu), fc(%i)", id, featureClass);
    bool success = false;
    r.position = EstimateCityCentre(area, success);
    // Set even when the estimate fails, so the administrative handler doesn't mark (0, 0) as a
    // valid centre.
    r.estimated = true;
    if (!success)
        XLogger::Instance()->Log(XLOG_PROGRESS, "Unable to calc city centre: id(%llu), fc(%i)", id, featureClass);
    return r;
}
