/*
 * Turns one feature per call into a shape, reading it and its topology from the database. Edges
 * are built greedily: CreateEdge takes its starting line out of the candidate set shared with the
 * caller, then Extend walks from node to node, first at the end and then at the start, and removes
 * each line it adds. CreateEdge does not check that the starting line is still a candidate, so the
 * caller must pick it from the set or a line could be drawn twice. Polygons and points keep no
 * state between calls.
 */
#include "QVFCreatorApp/MapDrawing/MapShapeFactories.h"

#include <algorithm>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DBHelper/DBHelper.h"
#include "DatabaseInterface/DatabaseGDF/DbAreaFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbFace.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "QVFCreatorApp/MapDrawing/MapProvider/MapElementProvider.h"
#include "QVFCreatorApp/RegionalSettings/RegionalSettings.h"
#include "Tailor/AssertionHandler.h"

namespace gui {

namespace {

const char* const kMapShapeFactoriesSource = "MapShapeFactories";

// Labels agree only when text, type and country all do, so the same number in two countries splits
// an edge.
struct RoadLabel {
    std::string m_text;
    uint8_t m_type = 0;
    uint32_t m_country = 0;
    bool operator==(const RoadLabel& o) const
    {
        return m_text == o.m_text && m_type == o.m_type && m_country == o.m_country;
    }
};

RoadLabel LabelOf(const DbLineFeature& line)
{
    RoadLabel l;
    const RegionalSettings* s = RegionalSettingsManager::Instance().GetSettings(line.m_isoCountryCode.c_str());
    l.m_text = s->GetRouteNumber(line, l.m_type, l.m_country);
    return l;
}

// The complex feature of class 4140 the line is a part of, null when none.
dbReference<DbComplexFeature> WaterComplex(const DbLineFeature& line)
{
    // The first class-4140 entry wins; further complexes of that class are not looked at.
    for (const DbComplexFeatureUse& u : line.m_usedInComplexFeature) {
        if (u.m_featureClassCode == 4140)
            return u.m_complexFeature;
    }
    return dbReference<DbComplexFeature>();
}

bool IsPartOf(const DbLineFeature& line, const dbReference<DbComplexFeature>& complex)
{
    for (const DbComplexFeatureUse& u : line.m_usedInComplexFeature) {
        if (u.m_complexFeature == complex)
            return true;
    }
    return false;
}

// The points of a coordinate list in the given direction, without the first (skipFirst) or the
// last point.
std::vector<DbXYZ> Oriented(const dbArray<DbXYZ>& list, bool reversed, bool skipFirst)
{
    std::vector<DbXYZ> v(list.begin(), list.end());
    if (reversed)
        std::reverse(v.begin(), v.end());
    // The dropped point is the node shared with the edge built so far, which would otherwise
    // appear twice. Points A, B, C reversed for appending become C, B, A and then B, A.
    if (!v.empty()) {
        if (skipFirst)
            v.erase(v.begin());
        else
            v.pop_back();
    }
    return v;
}

} // namespace

uint16_t RoadDrawingCategory(const DbLineFeature& line)
{
    if (line.m_featureClassCode == 4130)
        return 7;
    if (line.m_featureClassCode != 4110) {
        AssertionFailed(kMapShapeFactoriesSource, 40);
        return 0;
    }
    const DbGeneralAttributes& g = line.m_generalAttributes;
    // The order of the tests decides. Form of way 1 beats the road class, and classes up to 3 beat
    // the later tests: class 3 with form of way 14 gives 3, class 4 with it gives 5.
    if (g.m_formOfWay == 1)
        return 0;
    if (g.m_functionalRoadClass <= 1)
        return 1;
    if (g.m_functionalRoadClass == 2)
        return 2;
    if (g.m_functionalRoadClass == 3)
        return 3;
    if (g.m_formOfWay == 14)
        return 5;
    if (g.m_formOfWay == 15 || g.m_passengerCarFlow.m_directionOfTrafficFlow == 4)
        return 6;
    return 4;
}

uint16_t PopulationCategory(int32_t population)
{
    if (population <= 0)
        return 60000;
    // The limits are exclusive: 4,999 gives 60001, 5,000 fails the first test and gives 60002, and
    // 99,999 gives 60007.
    static const int32_t kBelow[] = {5000, 10000, 20000, 40000, 60000, 80000, 100000};
    for (uint16_t i = 0; i < 7; ++i) {
        if (population < kBelow[i])
            return static_cast<uint16_t>(60001 + i);
    }
    // One step per full 100,000 by integer division: 250,000 gives 60008 + (2 - 1) = 60009, and
    // 999,999 gives 60016, so the next band follows without a gap.
    if (population < 1000000)
        return static_cast<uint16_t>(60008 + (population / 100000 - 1)); // 100,000 .. 999,999
    // Here the step is a full million: 1,000,000 gives 60017 and 4,999,999 gives 60020.
    if (population < 5000000)
        return static_cast<uint16_t>(60017 + (population / 1000000 - 1));
    return 60021;
}

// ---- edges ----------------------------------------------------------------------------------

MapEdgeFactory::MapEdgeFactory(uint32_t zoomLevel, std::unordered_set<oid_t>& candidates)
    : m_zoomLevel(zoomLevel), m_candidates(candidates)
{
}

std::unique_ptr<MapEdge> MapEdgeFactory::CreateEdge(const dbReference<DbLineFeature>& ref, int32_t& exportZone)
{
    DbLineFeature line;
    // Done before the load, so a feature that cannot be read does not stay a candidate, and the
    // walk cannot come back and add the starting line again.
    m_candidates.erase(ref.getOid());
    if (!load(ref, line)) {
        AssertionFailed(kMapShapeFactoriesSource, 100);
        return nullptr;
    }
    exportZone = line.m_exportZone;
    const uint32_t id = static_cast<uint32_t>(ref.getOid());
    std::unique_ptr<MapEdge> edge;
    switch (line.m_featureClassCode) {
    case 4110:
    case 4130: {
        edge = std::make_unique<MapEdge>(RoadDrawingCategory(line), id);
        edge->m_flag1 = line.m_generalAttributes.m_tollRoad ? 1 : 0;
        edge->m_flag2 = line.m_generalAttributes.m_laneCategory;
        const RoadLabel label = LabelOf(line);
        edge->m_name = MrString(label.m_text.c_str());
        edge->m_nameAttribute = label.m_type;
        edge->m_nameAttributeValue = label.m_country;
        edge->AppendPoints(line.m_coordList, false);
        ExtendBoth(*edge, line, ref.getOid(), false);
        return edge;
    }
    case 1199: {
        // Starts outside the two accepted levels, 0 and 1, so that the start value itself is
        // rejected below.
        int32_t level = -1;
        MapElementProviderImpl::GetLastAttribute(line.m_segAttributeList, "12", level);
        if (level != 0 && level != 1) {
            AssertionFailed(kMapShapeFactoriesSource, 130);
            return nullptr;
        }
        edge = std::make_unique<MapEdge>(level == 0 ? 9 : 11, id);
        break;
    }
    case 4210:
        edge = std::make_unique<MapEdge>(8, id);
        break;
    case 9060:
        edge = std::make_unique<MapEdge>(11, id);
        break;
    case 4310:
    case 7190: {
        edge = std::make_unique<MapEdge>(line.m_featureClassCode == 4310 ? 10 : 13, id);
        edge->AppendPoints(line.m_coordList, false);
        // Only lines in a class-4140 complex are chained, up to level 3. The null test also
        // guarantees that Continues has a real complex to compare with.
        if (m_zoomLevel <= 3 && !WaterComplex(line).isNull()) {
            ExtendBoth(*edge, line, ref.getOid(), true);
        }
        return edge;
    }
    default:
        AssertionFailed(kMapShapeFactoriesSource, 150);
        return nullptr;
    }
    // Reached only by the classes that left the switch with break; they get their own points and
    // are not chained.
    edge->AppendPoints(line.m_coordList, false);
    return edge;
}

// Compares with the first line of the edge, not with the one added last. The category, toll flag
// and label that CreateEdge took from the first line therefore hold along the whole edge.
bool MapEdgeFactory::Continues(const DbLineFeature& first, const DbLineFeature& next, bool water) const
{
    if (water)
        return IsPartOf(next, WaterComplex(first));
    if (next.m_featureClassCode != 4110 && next.m_featureClassCode != 4130)
        return false;
    return RoadDrawingCategory(next) == RoadDrawingCategory(first) && next.m_exportZone == first.m_exportZone &&
           next.m_generalAttributes.m_tollRoad == first.m_generalAttributes.m_tollRoad &&
           LabelOf(next) == LabelOf(first);
}

void MapEdgeFactory::ExtendBoth(MapEdge& edge, const DbLineFeature& first, oid_t firstId, bool water)
{
    if (first.m_fromPoint == first.m_toPoint)
        return; // a line that meets itself is an edge of its own
    // If this walk comes round to the start node, the edge is a closed ring and the second walk is
    // skipped. Otherwise the node reached is handed on, so that the walk at the start stops when
    // it meets it.
    const dbReference<DbPointFeature> end = Extend(edge, first, firstId, true, water, first.m_fromPoint);
    if (end != first.m_fromPoint)
        Extend(edge, first, firstId, false, water, end);
}

// Adds one line per round and moves to that line's far node. It stops at a node that is null or
// does not load, at a junction or dead end, at a line that may not be added, or when the ring
// closes. Lines added before the stop stay in the edge.
dbReference<DbPointFeature> MapEdgeFactory::Extend(MapEdge& edge, const DbLineFeature& first, oid_t firstId, bool atEnd,
                                                   bool water, const dbReference<DbPointFeature>& otherEnd)
{
    dbReference<DbPointFeature> node = atEnd ? first.m_toPoint : first.m_fromPoint;
    oid_t current = firstId;
    while (!node.isNull()) {
        DbPointFeature point;
        if (!load(node, point))
            break;
        // Exactly one other line must meet here.
        dbReference<DbLineFeature> other;
        int found = 0;
        for (const dbReference<DbLineFeature>& l : point.m_usedInLineFeature) {
            // The line just walked is excluded by its id, and a line listed twice in a row counts
            // once.
            if (l.getOid() != current && l != other) {
                other = l;
                ++found;
            }
        }
        // Two or more other lines make a junction and none makes a dead end. A single neighbour
        // that is no longer a candidate also stops the walk, as another edge may already contain
        // it.
        if (found != 1 || m_candidates.count(other.getOid()) == 0)
            break;
        DbLineFeature next;
        if (!load(other, next) || next.m_fromPoint == next.m_toPoint || !Continues(first, next, water))
            break;
        // Appending needs the line to start at the node, prepending to end there.
        const bool reversed = atEnd ? next.m_fromPoint != node : next.m_toPoint != node;
        const std::vector<DbXYZ> points = Oriented(next.m_coordList, reversed, atEnd);
        if (atEnd)
            edge.AppendPoints(points, false);
        else
            edge.PrependPoints(points, false);
        // Removed once its points are in the edge. As each line can be used only once, the walk
        // also ends on a loop that never meets otherEnd.
        m_candidates.erase(other.getOid());
        current = other.getOid();
        // The added line may run either way, so its far end is whichever point is not the current
        // node.
        node = next.m_fromPoint == node ? next.m_toPoint : next.m_fromPoint;
        if (node == otherEnd)
            break; // a ring
    }
    return node;
}

// ---- polygons -------------------------------------------------------------------------------

void MapPolygonFactory::CreatePolygons(const dbReference<DbAreaFeature>& ref,
                                       std::vector<std::unique_ptr<MapPolygon>>& out, int32_t& exportZone)
{
    DbAreaFeature area;
    if (!load(ref, area)) {
        AssertionFailed(kMapShapeFactoriesSource, 200);
        return;
    }
    exportZone = area.m_exportZone;
    int32_t category = -1;
    switch (area.m_featureClassCode) {
    case 7110:
    case 7111:
        category = 1;
        break;
    case 9050:
        category = 2;
        break;
    case 9051:
        category = 0;
        break;
    case 7120:
        category = 10;
        break;
    case 7170:
        category = 8;
        break;
    case 7180:
        category = 11;
        break;
    case 3110:
    case 9055:
    case 9057:
        category = 9;
        break;
    case 4310: {
        int32_t wt = 0;
        MapElementProviderImpl::GetLastAttribute(area.m_segAttributeList, "WT", wt);
        static const int32_t kWater[] = {-1, 3, 4, 5, 6, -1, 7};
        // The range test comes first because wt is the array index. WT 6 gives 7, while 5 and
        // values outside 1 to 6 give -1 and end in the assertion below.
        category = wt >= 1 && wt <= 6 ? kWater[wt] : -1;
        break;
    }
    default:
        break;
    }
    if (category < 0) {
        AssertionFailed(kMapShapeFactoriesSource, 220);
        return;
    }
    // One outer ring per face, turned clockwise.
    std::vector<MapMercatorPolyLine> rings;
    for (const dbReference<DbFace>& faceRef : area.m_faceList) {
        DbFace face;
        if (!load(faceRef, face))
            continue;
        dbArray<DbXYZ> points;
        for (const DbFaceEdge& fe : face.m_edgeList) {
            DbEdge e;
            if (!load(fe.m_edge, e))
                continue;
            dbArray<DbXYZ> part;
            e.AppendCoordinates(part, fe.m_orient != 0);
            for (const DbXYZ& p : part) {
                // Consecutive edges share a corner, so a point equal to the last one in x and y is
                // skipped: edges A-B, B-C and C-A give A, B, C, A.
                if (points.empty() || points.back().m_x != p.m_x || points.back().m_y != p.m_y)
                    points.push_back(p);
            }
        }
        // Takes off the repeated closing point, leaving A, B, C. The size test keeps at least one
        // point.
        while (points.size() > 1 && points.front().m_x == points.back().m_x && points.front().m_y == points.back().m_y)
            points.pop_back();
        // Fewer than three points enclose no area; only this face is left out, the others still
        // form the polygon.
        if (points.size() < 3)
            continue;
        MapMercatorPolyLine ring;
        for (const DbXYZ& p : points)
            ring.Add(MapMercatorPoint(p.m_x, p.m_y));
        // Only a positive orientation is reversed; a ring with orientation 0 stays as it is.
        if (ring.GetOrientation() > 0) {
            MapMercatorPolyLine turned;
            for (int i = ring.GetSize() - 1; i >= 0; --i)
                turned.Add(ring[i]);
            ring = turned;
        }
        rings.push_back(ring);
    }
    // The addresses are taken after the last push_back, because growth of the vector would move
    // the rings.
    VyArray<MapMercatorPolyLine*> pointers;
    for (MapMercatorPolyLine& r : rings)
        pointers.Add(&r);
    auto polygon = std::make_unique<MapPolygon>();
    polygon->m_category = static_cast<uint16_t>(category);
    // The name is the area's first official name ("ON"), as for city points.
    VyArrayExtL<GDFName> names;
    DBHelper::GetOfficialNames(area.m_segAttributeList, names);
    if (names.GetSize() > 0)
        polygon->m_name = MrString(names[0].GetText());
    polygon->m_attributes[0] = static_cast<uint32_t>(area.m_exportZone);
    polygon->m_attributes[1] = static_cast<uint32_t>(ref.getOid());
    // The empty test comes first, so SetRings is not called without a ring. On failure out stays
    // unchanged, though exportZone is already set.
    if (rings.empty() || !polygon->SetRings(pointers)) {
        AssertionFailed(kMapShapeFactoriesSource, 250);
        return;
    }
    out.push_back(std::move(polygon));
}

// ---- points ---------------------------------------------------------------------------------

std::unique_ptr<MapPoint> MapPointFactory::CreatePoint(const dbReference<DbPointFeature>& ref, int32_t& exportZone)
{
    DbPointFeature point;
    if (!load(ref, point)) {
        AssertionFailed(kMapShapeFactoriesSource, 300);
        return nullptr;
    }
    exportZone = point.m_exportZone;
    const uint32_t id = static_cast<uint32_t>(ref.getOid());
    std::unique_ptr<MapPoint> shape;
    if (point.m_featureClassCode == 8000) {
        shape = std::make_unique<MapPoint>(60030, id, MrString(""), 0);
    } else if (point.m_featureClassCode == 7379) {
        int32_t population = 0;
        int32_t t = 0;
        int32_t level = 0;
        MapElementProviderImpl::GetLastAttribute(point.m_segAttributeList, "$P", population);
        MapElementProviderImpl::GetLastAttribute(point.m_segAttributeList, "$T", t);
        MapElementProviderImpl::GetLastAttribute(point.m_segAttributeList, "12", level);
        VyArrayExtL<GDFName> names;
        DBHelper::GetOfficialNames(point.m_segAttributeList, names);
        const MrString name(names.GetSize() > 0 ? names[0].GetText() : "");
        // Both conditions are needed: "$T" equal to 1 with "12" above 0 is drawn without the flag.
        const bool capital = t == 1 && level == 0;
        shape = std::make_unique<MapPoint>(PopulationCategory(population), id, name, capital ? 1 : 0);
    } else {
        AssertionFailed(kMapShapeFactoriesSource, 320);
        return nullptr;
    }
    // Common to both classes: the position is the low corner of the feature's rectangle.
    shape->m_position = MapMercatorPoint(point.m_rect.lowX(), point.m_rect.lowY());
    return shape;
}

} // namespace gui
