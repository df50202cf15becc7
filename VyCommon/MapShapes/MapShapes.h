#pragma once
// Drawable map shapes: lines (MapEdge), polygons with holes (MapPolygon) and named point symbols
// (MapPoint), with the geometry the map drawing import needs of them: containment, rectangle
// tests, simplification and the splitting of long segments.
//
// A MapPolygon keeps all rings in one point array, outer rings (clockwise) first, then holes
// (counter-clockwise); bit 30 of the y word of each ring's last point marks the ring end.
//
//     MapPolygon polygon;
//     VyArray<MapMercatorPolyLine*> rings; rings.Add(&outer); rings.Add(&hole);
//     if (polygon.SetRings(rings) && polygon.ContainsPoint(MapMercatorPoint(5, 5))) ...

#include <cstddef>
#include <cstdint>

#include "VyCommon/MapMercatorPolyLine.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/MrString.h"
#include "VyCommon/VyContainer/VyArray.h"

class MapShape {
public:
    enum : int { kEdge = 0, kPolygon = 1, kPoint = 2 };

    virtual ~MapShape();
    virtual int GetShapeType() const = 0;
    virtual uint32_t GetPointCount() const = 0;
    virtual MapMercatorPoint GetPoint(uint32_t index) const = 0;
};

class MapEdge : public MapShape {
public:
    MapEdge(uint16_t category, uint32_t identifier);
    ~MapEdge() override;

    int GetShapeType() const override { return kEdge; }
    uint32_t GetPointCount() const override { return static_cast<uint32_t>(m_points.GetSize()); }
    MapMercatorPoint GetPoint(uint32_t index) const override;

    // (category << 3) | (second flag << 1) | (first flag != 0).
    uint32_t GetStyleKey() const;

    // Appends (or puts in front of) the existing points the x and y of a GDF coordinate list
    // (entries with m_x, m_y and a z that is ignored), in source order or reversed.
    template <class XYZ> void AppendPoints(const XYZ* source, size_t count, bool reversed)
    {
        const int old = m_points.GetSize();
        m_points.SetSize(old + static_cast<int>(count));
        for (size_t i = 0; i < count; ++i) {
            const XYZ& p = source[reversed ? count - 1 - i : i];
            m_points[old + static_cast<int>(i)] = MapMercatorPoint(p.m_x, p.m_y);
        }
    }
    template <class XYZ> void PrependPoints(const XYZ* source, size_t count, bool reversed)
    {
        MapMercatorPolyLine rest(m_points);
        m_points.RemoveAll();
        AppendPoints(source, count, reversed);
        m_points.Append(rest);
    }
    template <class List> void AppendPoints(const List& source, bool reversed)
    {
        AppendPoints(source.data(), source.size(), reversed);
    }
    template <class List> void PrependPoints(const List& source, bool reversed)
    {
        PrependPoints(source.data(), source.size(), reversed);
    }

    // Douglas-Peucker with the tolerance in metres; returns the new point count. A two-point
    // result shorter than the tolerance empties the edge.
    uint32_t Simplify(uint32_t toleranceMetres);
    // Inserts evenly spaced points into every segment longer than the limit (metres).
    void SplitLongSegments(uint32_t limitMetres);

    uint32_t m_identifier;
    uint16_t m_category;
    uint8_t m_flag1 = 0; // 0 or 1
    uint8_t m_flag2 = 0;
    MrString m_name;
    uint8_t m_nameAttribute = 0; // taken from the source feature with the name
    uint32_t m_nameAttributeValue = 0;
    MapMercatorPolyLine m_points; // flag bits always 0
};

class MapPolygon : public MapShape {
public:
    MapPolygon();
    ~MapPolygon() override;

    int GetShapeType() const override { return kPolygon; }
    uint32_t GetPointCount() const override { return static_cast<uint32_t>(m_points.GetSize()); }
    // The stored point with bit 30 of both words cleared.
    MapMercatorPoint GetPoint(uint32_t index) const override;

    // Stores the rings: clockwise ones as outer rings, counter-clockwise ones as holes. False,
    // polygon unchanged, when a ring is missing or has no area, or when no ring is an outer one.
    bool SetRings(const VyArray<MapMercatorPolyLine*>& rings);
    // The ring holding the point index: first and last index; returns whether it is an outer ring.
    bool GetRingRange(uint32_t index, uint32_t& first, uint32_t& last) const;
    // Inside an outer ring and in no hole (even-odd test per ring).
    bool ContainsPoint(const MapMercatorPoint& p) const;
    // Whether the polygon meets the rectangle; inclusive: touching the border counts.
    bool IntersectsRectangle(const MercatorRectangle& rect, bool inclusive) const;
    // Simplifies every ring (tolerance in metres), drops rings of at most minimumArea square
    // metres; returns the new point count.
    uint32_t Simplify(uint32_t toleranceMetres, uint64_t minimumArea);

    uint32_t GetOuterRingCount() const { return m_outerRingCount; }
    static bool IsRingEnd(const VyPolygonPoint& p) { return p.GetFlagY(); }

    uint16_t m_category = 0;
    MrString m_name{MrString::Narrow}; // the area's official name, empty when it has none
    uint32_t m_attributes[2] = {0, 0}; // the map drawing import keeps the export zone in the first
    uint64_t m_sourceId = 0;           // the combined identifier of the area feature it was made of
    uint32_t m_outerRingCount = 0;
    VyArray<VyPolygonPoint> m_points;

private:
    // Even-odd test of (x, y) against the ring starting at start; length gets the ring's size.
    bool RingContains(uint32_t start, int32_t x, int32_t y, uint32_t& length) const;
};

class MapPoint : public MapShape {
public:
    MapPoint(uint16_t category, uint32_t identifier, const MrString& name, uint8_t flag);
    ~MapPoint() override;

    int GetShapeType() const override { return kPoint; }
    uint32_t GetPointCount() const override { return 1; }
    MapMercatorPoint GetPoint(uint32_t index) const override;

    uint32_t m_identifier;
    uint16_t m_category;
    uint8_t m_flag;
    MrString m_name;
    MapMercatorPoint m_position;
};

// One ring or line candidate of the polygon construction.
class MapPolygonLine {
public:
    MapPolygonLine();
    virtual ~MapPolygonLine();

    uint8_t m_boundary = 0;
    uint8_t m_closed = 0;
    MapMercatorPolyLine m_points;
};

// One zoom level of the map drawing configuration; the fields are that configuration's business.
class MapZoomLevel {
public:
    MapZoomLevel() {}
    MapZoomLevel(uint32_t value1, uint8_t flag, uint32_t value2) : m_value1(value1), m_flag(flag), m_value2(value2) {}

    uint32_t m_value1;
    uint8_t m_flag;
    uint32_t m_value2;
};

// An entry of the clusterer's point index: a point of a shape.
struct MapShapePointEntry {
    uint32_t m_pointIndex;
    const MapShape* m_shape;
};

// qsort orders of the map clusterer.
// By the stored y word, then the x word, both unsigned: -1 when a sorts first, else 1.
int ComparePointWords(const void* a, const void* b);
// By the decoded x (or y) of the entries' points: -1, 0 or 1.
int CompareShapePointX(const void* a, const void* b);
int CompareShapePointY(const void* a, const void* b);
