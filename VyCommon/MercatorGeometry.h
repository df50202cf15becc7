#pragma once
// Integer Mercator geometry: x grows eastwards, y northwards, one unit is about one metre at the
// equator. Products are taken on 64 bits; nothing here allocates.
//
// Coordinate words of MapMercatorPoint (x word, then y word):
//   bit 31     sign of the 30-bit value
//   bit 30     free flag, never interpreted by the geometry (MapPolygon marks ring ends in the
//              y word with it)
//   bits 0-29  low bits of the value, two's complement
// Decoding: bit 31 set -> word | 0x40000000, else word & 0x3FFFFFFF (range -2^30 .. 2^30 - 1).
// Encoding: (value & 0xBFFFFFFF) | (flag << 30).

#include <cstdint>

struct MapMercatorPoint {
    static constexpr uint32_t kSignBit = 0x80000000u;
    static constexpr uint32_t kFlagBit = 0x40000000u;
    static constexpr uint32_t kValueMask = 0x3FFFFFFFu;

    uint32_t m_x = 0; // x word
    uint32_t m_y = 0; // y word

    MapMercatorPoint() = default;
    // From decoded coordinates; both flags clear.
    MapMercatorPoint(int32_t x, int32_t y) : m_x(Encode(x, false)), m_y(Encode(y, false)) {}

    static int32_t Decode(uint32_t word)
    {
        return static_cast<int32_t>((word & kSignBit) ? (word | kFlagBit) : (word & kValueMask));
    }
    static uint32_t Encode(int32_t value, bool flag)
    {
        return (static_cast<uint32_t>(value) & ~kFlagBit) | (flag ? kFlagBit : 0u);
    }
    // Replaces the value of a word and keeps its flag bit.
    static uint32_t Replace(uint32_t word, int32_t value)
    {
        return (static_cast<uint32_t>(value) & ~kFlagBit) | (word & kFlagBit);
    }

    int32_t GetX() const { return Decode(m_x); }
    int32_t GetY() const { return Decode(m_y); }
    // Set a coordinate, keeping the word's flag.
    void SetX(int32_t x) { m_x = Replace(m_x, x); }
    void SetY(int32_t y) { m_y = Replace(m_y, y); }
    bool GetFlagX() const { return (m_x & kFlagBit) != 0; }
    bool GetFlagY() const { return (m_y & kFlagBit) != 0; }
    void SetFlagX(bool on) { m_x = on ? (m_x | kFlagBit) : (m_x & ~kFlagBit); }
    void SetFlagY(bool on) { m_y = on ? (m_y | kFlagBit) : (m_y & ~kFlagBit); }

    // Compares the decoded coordinates; the flags do not count.
    bool operator==(const MapMercatorPoint& o) const { return GetX() == o.GetX() && GetY() == o.GetY(); }
    bool operator!=(const MapMercatorPoint& o) const { return !(*this == o); }
};

struct GeoPosition {
    double m_latitude = 0.0;  // degrees
    double m_longitude = 0.0; // degrees
    GeoPosition() = default;
    GeoPosition(double latitude, double longitude) : m_latitude(latitude), m_longitude(longitude) {}
    // A position SetFromDegrees maps: a latitude between the poles and a longitude from -180 to
    // 180 degrees (NaN is none).
    static bool IsOnEarth(double latitude, double longitude)
    {
        return (latitude > -90.0 && latitude < 90.0) && (longitude >= -180.0 && longitude <= 180.0);
    }
};

class MercatorPosition {
public:
    static constexpr double kMetresPerDegree = 111194.92664492001;
    static constexpr double kEarthRadius = 6371000.0;

    int32_t m_x = 0;
    int32_t m_y = 0;
    bool m_cosValid = false;
    double m_cos = 1.0; // cosine of the latitude, valid when m_cosValid

    MercatorPosition() = default;
    MercatorPosition(int32_t x, int32_t y) : m_x(x), m_y(y) {}

    // x = round(lon * 111194.92664492001), y = round(R * ln(tan(lat * pi/360 + pi/4))), halves
    // away from zero; caches cos(lat). A tangent <= 0 (|lat| >= 90) is an assertion failure.
    void SetFromDegrees(const GeoPosition& geo);
    void SetFromDegrees(double latitude, double longitude) { SetFromDegrees(GeoPosition(latitude, longitude)); }
    static bool SetFromDegrees(MercatorPosition& position, const GeoPosition& geo)
    {
        position.SetFromDegrees(geo);
        return true;
    }

    MercatorPosition& operator=(const MercatorPosition& o) = default;
    MercatorPosition(const MercatorPosition& o) = default;
    bool operator!=(const MercatorPosition& o) const { return m_x != o.m_x || m_y != o.m_y; }
    bool operator==(const MercatorPosition& o) const { return !(*this != o); }

    // Distance in centimetres; computes and caches the cosine of either position when missing.
    static int32_t DistanceCm(MercatorPosition& a, MercatorPosition& b);
    // Metres converted to Mercator units at ordinate y (truncated).
    static int32_t MetresToMercator(double y, uint32_t metres);
    // Cosine of the latitude of a Mercator ordinate.
    static double CosineAt(int32_t y);
    // Rounds halves away from zero (a value <= 0 gets -0.5), then truncates.
    static int32_t Round(double v);
    // Toward zero, held to the 32-bit range (a value beyond it from damaged coordinates, or a
    // distance near the poles, gets the nearest end; NaN gets 0).
    static int32_t Truncate(double v);
};

class MercatorRectangle {
public:
    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;

    MercatorRectangle() = default;
    MercatorRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : m_left(left), m_top(top), m_right(right), m_bottom(bottom)
    {
    }

    void Clear() { m_left = m_top = m_right = m_bottom = 0; }
    void Set(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        m_left = left;
        m_top = top;
        m_right = right;
        m_bottom = bottom;
    }
    bool Contains(int32_t x, int32_t y) const { return m_left <= x && x <= m_right && m_bottom <= y && y <= m_top; }
    double CenterX() const { return static_cast<double>((static_cast<int64_t>(m_left) + m_right) / 2); }
    double CenterY() const { return static_cast<double>((static_cast<int64_t>(m_top) + m_bottom) / 2); }
    int32_t Width() const;
    int32_t Height() const;
    bool IsAllZero() const { return m_left == 0 && m_top == 0 && m_right == 0 && m_bottom == 0; }
    bool IsProper() const { return m_left <= m_right && m_bottom <= m_top; }
    // Widens a proper, non-zero rectangle to cover the other one; otherwise copies the other.
    void Union(const MercatorRectangle& other);
    bool operator==(const MercatorRectangle& o) const
    {
        return m_left == o.m_left && m_top == o.m_top && m_right == o.m_right && m_bottom == o.m_bottom;
    }
};

// Orders records by their second 32-bit word (signed, ascending), for qsort.
int CompareBySecondWord(const void* a, const void* b);

// Byte sizes of on-board tables: a 4-byte head with 20-byte entries (count in the first member)
// and a 12-byte head with 24-byte entries (count in the third member).
struct OnBRecordSize {
    static uint32_t Head4Entries20(uint32_t count) { return count * 20u + 4u; }
    static uint32_t Head12Entries24(uint32_t count) { return count * 24u + 12u; }
};

// Relation bits of MapMercatorLine::Intersect (A = this segment P1-P2, B = argument Q1-Q2).
enum MercatorLineRelation : uint32_t {
    kRelP1OnB = 0x1,
    kRelP2OnB = 0x2,
    kRelQ1OnA = 0x4,
    kRelQ2OnA = 0x8,
    kRelP1EqQ1 = 0x10,
    kRelP1EqQ2 = 0x20,
    kRelP2EqQ1 = 0x40,
    kRelP2EqQ2 = 0x80,
    kRelBFreeEndLeft = 0x100,
    kRelBFreeEndRight = 0x200,
    kRelAFreeEndLeft = 0x400,
    kRelAFreeEndRight = 0x800,
    kRelCrossing = 0x1000,
    kRelIdentical = 0x2000,
    kRelIdenticalReversed = 0x4000,
    kRelOverlapSameDir = 0x8000,
    kRelOverlapOppositeDir = 0x10000,
    kRelSinglePoint = 0x20000,
};

class MapMercatorLine {
public:
    MapMercatorPoint m_p1;
    MapMercatorPoint m_p2;

    MapMercatorLine() = default;
    MapMercatorLine(const MapMercatorPoint& p1, const MapMercatorPoint& p2) : m_p1(p1), m_p2(p2) {}
    MapMercatorLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) : m_p1(x1, y1), m_p2(x2, y2) {}
    virtual ~MapMercatorLine() = default;
    MapMercatorLine(const MapMercatorLine&) = default;
    MapMercatorLine& operator=(const MapMercatorLine&) = default;

    MercatorRectangle GetBoundingRect() const;
    static int64_t SquaredLength(const MapMercatorPoint& p, const MapMercatorPoint& q);
    // Only for horizontal and vertical segments; any other segment gives false.
    bool IsPointOnLine(const MapMercatorPoint& p) const;
    // Relation bit set (MercatorLineRelation); 0 when the segments have no point in common.
    uint32_t Intersect(const MapMercatorLine& b) const;
    // Intersection test with a small tolerance, on doubles.
    bool HasIntersection(const MapMercatorLine& b) const;
    // Clips the segment to the rectangle in place: 2 when an end moved, else 1.
    int ClipToRectangle(const MercatorRectangle& r);
};
