/*
 * Chooses by database query which GDF features are drawn at a zoom level. The three Get methods
 * check the level, pick conditions for it and for the world region, and append references to the
 * caller's lists; the features themselves are not handed out. Most queries go through Select,
 * which adds the optional filter rectangle and passes each match to a callback for tests made in
 * code. Boundary lines take their own way through RunBoundaryQuery, since they must be sorted to
 * remove repeats, and they precede the other lines as separate groups.
 */
#include "QVFCreatorApp/MapDrawing/MapProvider/MapElementProvider.h"

#include <algorithm>
#include <tuple>

#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbComplexFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "DatabaseInterface/DatabaseGDF/DbSegmentedAttribute.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "QVFCreatorApp/Configuration/ClusterDbConfig.h"
#include "QVFCreatorApp/MapDrawing/MapConfiguration.h"
#include "QVFCreatorApp/MapDrawing/MapProvider/RoadElemGeocodingInfo.h"
#include "QVFCreatorApp/RegionalSettings/RegionalSettings.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace gui {

namespace {

const char* const kMapElementProviderSource = "MapElementProviderImpl";

// The topology end nodes of a line (first edge's start, last edge's end in line direction).
std::pair<oid_t, oid_t> EndNodes(const DbLineFeature& line)
{
    // A line without edges gets the key (0,0), and an edge that cannot be loaded gives node 0, so
    // such lines still take part in the sorting.
    if (line.m_edgeList.empty())
        return {0, 0};
    auto nodeAt = [](const DbLineFeatureEdge& le, bool start) -> oid_t {
        DbEdge e;
        if (!load(le.m_edge, e))
            return 0;
        // An edge used against its own direction swaps its nodes: the start of a forward edge is
        // its from node, the start of a backward edge its to node.
        const bool forward = le.m_lineDirection == 0;
        return (start == forward ? e.m_fromNode : e.m_toNode).getOid();
    };
    oid_t a = nodeAt(line.m_edgeList.front(), true);
    oid_t b = nodeAt(line.m_edgeList.back(), false);
    // The smaller id goes first, so the key does not depend on the direction of the line: from
    // node 7 to 3 and from 3 to 7 both give (3,7).
    if (b < a)
        std::swap(a, b);
    return {a, b};
}

// A boundary line copied out of the cursor for sorting. Two of them count as the same line only
// when the key and the whole point list, heights included, are equal.
struct BoundaryLine {
    std::pair<oid_t, oid_t> m_key;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> m_points;
    dbReference<DbLineFeature> m_ref;
};

} // namespace

MapElementProvider::~MapElementProvider() = default;

// The world region is read once here and then steers the choice of boundaries, roads, areas and
// point thresholds.
MapElementProviderImpl::MapElementProviderImpl()
    : m_worldRegion(MapConfiguration::ReadWorldRegion(kMapElementProviderSource, 40))
{
}

MapElementProviderImpl::~MapElementProviderImpl() = default;

void MapElementProviderImpl::AddFilter(dbQuery& q) const
{
    // Without a configuration, or with the rectangle switched off, the query stays as it is and
    // covers the whole database.
    if (m_config == nullptr || !m_config->m_useFilterRect)
        return;
    const ClusterDbConfig& c = *m_config;
    // The text begins with "and", so the query must already hold a complete condition.
    q.Add(" and m_rect overlaps")
        .Bind(dbRectangle(c.m_filterRectLeft, c.m_filterRectBottom, c.m_filterRectRight, c.m_filterRectTop));
}

bool MapElementProviderImpl::GetLastAttribute(const dbArray<dbReference<DbSegmentedAttribute>>& attributes,
                                              const char* type, int32_t& value)
{
    // The search does not stop at the first match: when the type occurs several times, the last
    // field wins. value is left untouched when nothing is found, so a caller that ignores the
    // result must set a default first. Attributes that cannot be loaded are passed over.
    bool found = false;
    for (const dbReference<DbSegmentedAttribute>& ref : attributes) {
        DbSegmentedAttribute a;
        if (!load(ref, a))
            continue;
        for (const DbSegAttributeField& f : a.m_fieldList) {
            if (f.m_type == type) {
                value = f.m_valueInt;
                found = true;
            }
        }
    }
    return found;
}

bool MapElementProviderImpl::HasMajorRouteNumber(const DbLineFeature& line)
{
    // The settings belong to the country of the line, so the same route number can be major in one
    // country and not in another. One major number is enough; a line without route numbers is
    // refused.
    const RegionalSettings* s = RegionalSettingsManager::Instance().GetSettings(line.m_isoCountryCode.c_str());
    RoadElemGeocodingInfo info(line);
    for (int i = 0; i < info.GetRouteNumbers().GetSize(); ++i) {
        if (s->IsMajorRouteNumber(info.GetRouteNumbers()[i].m_text.c_str()))
            return true;
    }
    return false;
}

void MapElementProviderImpl::RunBoundaryQuery(int32_t level, bool withZone, int32_t zone, LineGroupList& out)
{
    dbQuery q;
    // Type and value are tested on the same field j of one attribute i. The level compared here is
    // the value of that field, not a zoom level.
    q.Add("m_featureClassCode=1199 and exists i: ( exists j:(m_segAttributeList[i].m_fieldList[j].m_type = '12' and "
          "m_segAttributeList[i].m_fieldList[j].m_valueInt = ")
        .Bind(level)
        .Add("))");
    if (withZone)
        q.Add(" and m_exportZone= ").Bind(zone);
    AddFilter(q);
    std::vector<BoundaryLine> lines;
    dbCursor<DbLineFeature> c;
    if (c.select(q) > 0) {
        do {
            BoundaryLine l;
            l.m_key = EndNodes(*c);
            for (const DbXYZ& p : c->m_coordList)
                l.m_points.emplace_back(p.m_x, p.m_y, p.m_z);
            l.m_ref = dbReference<DbLineFeature>(c.currentId());
            lines.push_back(std::move(l));
        } while (c.next() != nullptr);
    }
    // Ordered by the key (and the geometry, so that repeats lie next to each other).
    std::stable_sort(lines.begin(), lines.end(), [](const BoundaryLine& a, const BoundaryLine& b) {
        return std::tie(a.m_key, a.m_points) < std::tie(b.m_key, b.m_points);
    });
    LineGroup group;
    int ignored = 0;
    // Comparing with the last line kept is enough, because repeats are adjacent after the sort.
    // The pointer stays valid since lines is not changed any more.
    const BoundaryLine* last = nullptr;
    for (const BoundaryLine& l : lines) {
        if (last != nullptr && last->m_key == l.m_key && last->m_points == l.m_points) {
            ++ignored;
            continue;
        }
        group.push_back(l.m_ref);
        last = &l;
    }
    XLogger::Instance()->Log(0x10000200, "Got %d BoundingLines.", static_cast<int>(group.size()));
    XLogger::Instance()->Log(0x10000200, "%d BoundingLines ignored.", ignored);
    // The group is added even when it is empty. Repeats are removed only within one call, not
    // between the groups of different zones.
    out.push_back(std::move(group));
}

void MapElementProviderImpl::AddBoundaryLines(LineGroupList& out)
{
    // Regions 1 and 2 get one group per export zone, made of lines with the value 1; the others
    // get a single group over all zones with the value 0.
    if (m_worldRegion == 1 || m_worldRegion == 2) {
        dbCursor<DbGDFConfig> c;
        const int n = c.select();
        // Several configuration records are reported, but the first is still used; with none, no
        // boundary group is added.
        if (n != 1)
            AssertionFailed(kMapElementProviderSource, 120);
        if (n > 0 && c.get() != nullptr) {
            const DbGDFConfig config = *c;
            for (const DbExportZone& z : config.m_exportZoneList)
                RunBoundaryQuery(1, true, z.m_zone, out);
        }
    } else {
        RunBoundaryQuery(0, false, 0, out);
    }
}

template <class T, class Take> void MapElementProviderImpl::Select(const char* condition, Take take) const
{
    // The filter is appended with "and", which binds tighter than "or", so a condition with an
    // "or" at its top level would need brackets.
    dbQuery q(condition);
    AddFilter(q);
    dbCursor<T> c;
    if (c.select(q) <= 0)
        return;
    do {
        // The record belongs to the cursor and is replaced by the next step, so callbacks may
        // store the reference but not the address of the object.
        take(*c, c.currentRef());
    } while (c.next() != nullptr);
}

void MapElementProviderImpl::AddRoads(const char* condition, bool routeNumberTest, bool skipRamps,
                                      bool skipPluralJunctions, LineGroup& group)
{
    Select<DbLineFeature>(condition, [&](const DbLineFeature& l, const dbReference<DbLineFeature>& ref) {
        // The class is tested here because the conditions given to AddRoads name only the road
        // class.
        if (l.m_featureClassCode != 4110 && l.m_featureClassCode != 4130)
            return;
        if (skipRamps && l.m_generalAttributes.m_ramp)
            return;
        if (skipPluralJunctions && l.m_generalAttributes.m_pluralJunction != 0)
            return;
        // This test stands last, as it is the one that has to build a RoadElemGeocodingInfo for
        // the line.
        if (routeNumberTest && !HasMajorRouteNumber(l))
            return;
        group.push_back(ref);
    });
}

void MapElementProviderImpl::AddAll(const char* condition, LineGroup& group)
{
    Select<DbLineFeature>(
        condition, [&group](const DbLineFeature&, const dbReference<DbLineFeature>& ref) { group.push_back(ref); });
}

void MapElementProviderImpl::GetLineFeatures(uint32_t zoomLevel, LineGroupList& out)
{
    // The check comes before any query, so a level out of range leaves out unchanged.
    if (zoomLevel > kMaxZoomLevel) {
        AssertionFailed(kMapElementProviderSource, 200);
        return;
    }
    AddBoundaryLines(out);
    const bool region12 = m_worldRegion == 1 || m_worldRegion == 2;
    const char* const frc0 = "m_generalAttributes.m_functionalRoadClass = 0";
    LineGroup group;
    switch (zoomLevel) {
    case 0:
        // Outside regions 1 and 2 the lowest level shows boundary lines only, and no road group is
        // added, not even an empty one.
        if (!region12)
            return;
        AddRoads(frc0, true, true, false, group);
        break;
    case 1:
        // Regions 1 and 2 take class 0 roads here with or without a major route number; elsewhere
        // the number is still required, and from level 2 on it no longer matters.
        AddRoads(frc0, !region12, true, false, group);
        break;
    case 2:
        AddRoads(frc0, false, true, false, group);
        break;
    case 3:
        AddRoads("m_generalAttributes.m_functionalRoadClass in (0,1)", false, true, true, group);
        break;
    case 4:
        // Ramps and plural junctions, left out at level 3, are included from here. The two queries
        // name different feature classes, so no line enters the group twice.
        AddAll("m_featureClassCode in (4110,4130) and m_generalAttributes.m_functionalRoadClass in (0,1,2,3)", group);
        AddAll("m_featureClassCode in (4210,4310,7190)", group);
        break;
    default:
        // Above level 4 this method selects no features of the classes 4110 and 4130.
        AddAll("m_featureClassCode in (4210,4310,7190)", group);
        break;
    }
    out.push_back(std::move(group));
}

void MapElementProviderImpl::GetAreaFeatures(uint32_t zoomLevel, AreaList& out)
{
    if (zoomLevel > kMaxZoomLevel) {
        AssertionFailed(kMapElementProviderSource, 300);
        return;
    }
    // The choice widens in three steps: levels 0 and 1, levels 2 and 3, then level 4 and above,
    // where 9050, 9051, 7110 and 7111 join.
    const char* condition = zoomLevel <= 1 ? "m_featureClassCode = 4310"
                            : zoomLevel <= 3
                                ? "m_featureClassCode in (3110, 9057,4310,7120,7180,7170)"
                                : "m_featureClassCode in (3110, 9057,4310,9050,9051,7110,7111,7120,7180,7170)";
    const bool regionOne = m_worldRegion == 1;
    Select<DbAreaFeature>(condition, [&](const DbAreaFeature& a, const dbReference<DbAreaFeature>& ref) {
        if (zoomLevel <= 1) {
            int32_t wt = 0;
            // At levels 0 and 1 an area without a WT attribute is left out. WT 1 is accepted
            // everywhere, WT 2 only in region 1.
            if (!GetLastAttribute(a.m_segAttributeList, "WT", wt))
                return;
            if (!(wt == 1 || (regionOne && wt == 2)))
                return;
        }
        out.push_back(ref);
    });
}

bool MapElementProviderImpl::IsTakenClass8000Point(const DbPointFeature& point)
{
    // Only the first relationship counts. A point without one, or with another code, is an
    // ordinary refusal; after code 1029 each departure from the expected structure is reported and
    // refuses the point.
    if (point.m_usedInRelationship.empty() || point.m_usedInRelationship[0].m_relationshipCode != 1029)
        return false;
    DbRelationship rel;
    if (!load(point.m_usedInRelationship[0].m_relationship, rel)) {
        AssertionFailed(kMapElementProviderSource, 410);
        return false;
    }
    if (rel.m_partList.size() != 2) {
        AssertionFailed(kMapElementProviderSource, 420);
        return false;
    }
    const DbFeaturePart& second = rel.m_partList[1];
    if (second.m_featureCategory != 4) {
        AssertionFailed(kMapElementProviderSource, 430);
        return false;
    }
    DbComplexFeature complex;
    if (!load(second.m_complex, complex) || complex.m_featureClassCode != 4145) {
        AssertionFailed(kMapElementProviderSource, 440);
        return false;
    }
    // One line part with both a from point and a to point is enough. Parts of another category and
    // lines that cannot be loaded are skipped without a report.
    for (const DbFeaturePart& part : complex.m_partList) {
        if (part.m_featureCategory != 2)
            continue;
        DbLineFeature line;
        if (load(part.m_line, line) && line.m_fromPointIdPresent && line.m_toPointId != 0)
            return true;
    }
    return false;
}

void MapElementProviderImpl::GetPointFeatures(uint32_t zoomLevel, PointList& out)
{
    if (zoomLevel > kMaxZoomLevel) {
        AssertionFailed(kMapElementProviderSource, 400);
        return;
    }
    // Indexed by zoom level, so kMaxZoomLevel must not exceed 5 unless entries are added. A
    // population of 1500000 misses level 0 in every region, as region 1 still asks for 2000000,
    // and is taken from level 1 on.
    static const int32_t kThresholds[] = {3000000, 1000000, 100000, 10000, 0, 0};
    const int32_t threshold = zoomLevel == 0 && m_worldRegion == 1 ? 2000000 : kThresholds[zoomLevel];
    Select<DbPointFeature>("m_featureClassCode=7379",
                           [&](const DbPointFeature& p, const dbReference<DbPointFeature>& ref) {
                               // The default of 0 stands for points without a population: they
                               // fail the thresholds up to level 3 and pass at levels 4 and 5,
                               // where the threshold is 0.
                               int32_t population = 0;
                               GetLastAttribute(p.m_segAttributeList, "$P", population);
                               if (population >= threshold)
                                   out.push_back(ref);
                           });
    // Points of class 8000 are added at this level alone, after the class 7379 points and without
    // regard to population.
    if (zoomLevel == 3) {
        Select<DbPointFeature>("m_featureClassCode=8000",
                               [&out](const DbPointFeature& p, const dbReference<DbPointFeature>& ref) {
                                   if (IsTakenClass8000Point(p))
                                       out.push_back(ref);
                               });
    }
}

} // namespace gui
