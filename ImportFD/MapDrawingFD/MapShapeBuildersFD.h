// MapEdgeBuilderFD, MapPolygonBuilderFD: the map shape factories of the GDF flavours, one body
// for both; the flavour (a traits class) gives the tables and what its proxies answer.
//
// Edges (CreateEdge), by the line's feature class as the flavour's kEdgeClasses list it:
//   kNamedRoad  roads and ferries: the line proxy's drawing category; toll flag, lane category,
//               the preferred route number with its type and the country; chained with its
//               look-alike neighbours (CreateNamedChainedEdge)
//   kBounding   bounding line: its first bounding-line type, 0 gives 9, 1 gives 11; chained
//               through free degree-2 nodes. The flavour says how many types a line must hold
//               (asserted); a line without a type, or of another type, gives no edge (asserted)
//   kChained    the flavour's category, chained (CreateChainedEdge)
//   kSingle     the flavour's category, the one feature alone (AddLineFeature)
//   other       no edge (asserted)
// Polygons: GetDrawingCategory by the area's class from the flavour's class table, water (4310)
// by its "WT" from the flavour's water table, logged when it has none. A group takes the category
// of its first area; when that one has none, of its first area that has one (asserted); a group
// without any makes no polygon. Whether two areas may be drawn as one group is the flavour's
// CanMerge.
//
//     struct Flavour {
//         using Line = ...; using Area = ...;     // the flavour's line and area proxies
//         static constexpr const char* kEdgeSource, kPolygonSource;
//         static constexpr int kUsedMapLine, kTypeCountLine, kTypeLine, kClassLine, kNoCategoryLine;
//         static bool TypeCountOk(int count);     // bounding-line types a line must hold
//         static const EdgeClass kEdgeClasses[];  // the line classes that make edges
//         static const ClassCategory kAreaCategories[]; kAreaCategoryCount;
//         static const ClassCategory kWaterCategories[]; kWaterCategoryCount; // by "WT" value
//         static void UseCountryLookup(Line&, std::function<int(const std::string&)>);
//     };
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Import/MapDrawingFD/MapEdgeFactoryFD.h"
#include "Import/MapDrawingFD/MapPolygonFactoryFD.h"

namespace MapShapeBuildersFD {
// How a line feature class becomes an edge.
enum class EdgeWay : uint8_t { kNone, kNamedRoad, kBounding, kChained, kSingle };
struct EdgeClass {
    int32_t featureClass;
    EdgeWay way;
    uint16_t category; // kChained and kSingle
};
struct ClassCategory {
    int32_t key; // a feature class, or a water element type
    uint32_t category;
};
} // namespace MapShapeBuildersFD

template <class Flavour> class MapEdgeBuilderFD : public MapEdgeFactoryFD {
public:
    MapEdge* CreateEdge(const dbReference<DbLineFeature>& line) override;

private:
    bool m_lookupSet = false;
    std::map<std::string, int> m_countries; // ISO code -> numeric country code, asked once each
};

template <class Flavour> class MapPolygonBuilderFD : public MapPolygonFactoryFD {
public:
    // The drawing category of the area under the proxy's cursor; false (logged) when it has none.
    static bool GetDrawingCategory(AreaFeatureProxyFD& area, uint32_t& category);
    void CreatePolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                        VyArray<MapPolygon*>& out) override;
    // A group reads the records of its own areas and the cache alone: groups may be made at once.
    bool MakesGroupsAtOnce() const override { return true; }
};
