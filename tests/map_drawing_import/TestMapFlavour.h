#pragma once
// The map drawing flavour of the tests: an element provider and edge, polygon and point factories
// that do what the data flavours do, through the bases of the map drawing import, on TeleAtlas
// data made by the GDF builder; the TeleAtlas handler factory hands them out.
//
// What the flavour draws:
//   lines  group 0: road elements (4110) on every level, named chains (route number, road class
//          and country of the TeleAtlas line proxy); group 1: waterways (4310, category 10) and
//          railways (4210, category 8), plain chains;
//   areas  the classes of kAreaTable by level: 7120 woodland (10) and 4310 lake (4) from level
//          0, 7170 park (8) from level 1, 3110 built-up area (9) from level 3;
//   points 8000 (category 60030) on levels 4 and 5.
// A line or area of any other class gives no shape.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Import/MapDrawingFD/MapEdgeFactoryFD.h"
#include "Import/MapDrawingFD/MapElementProviderFD.h"
#include "Import/MapDrawingFD/MapPolygonFactoryFD.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "tests/gdf_builder/GDFBuilder.h"

class TestMapProvider : public MapElementProviderFD {
public:
    static const int32_t kAreaTable[];
    static const uint32_t kAreaTableSize;

    void GetLineFeatureGroups(uint32_t zoomLevel, LineFeatureGroupList& groups) override;
    void GetPointFeatures(uint32_t zoomLevel, PointFeatureList& points) override;
    bool CreateAreaQuery(uint32_t zoomLevel, dbQuery& query) override;
    bool AcceptAreaFeature(uint32_t zoomLevel, AreaFeatureProxyFD& proxy, bool& accept) override;

    int m_stopAt = -1; // the scan ends at this feature (0-based), never when negative
    int m_scanned = 0;
};

class TestMapEdgeFactory : public MapEdgeFactoryFD {
public:
    MapEdge* CreateEdge(const dbReference<DbLineFeature>& line) override;

private:
    bool m_countriesKept = false;
    std::map<std::string, int> m_countries; // ISO code -> country id
};

class TestMapPolygonFactory : public MapPolygonFactoryFD {
public:
    // The drawing category of an area class; -1 for none.
    static int32_t CategoryOf(int32_t featureClass);
    void CreatePolygons(const AreaFeatureList& areas, uint32_t first, uint32_t last,
                        VyArray<MapPolygon*>& out) override;
};

class TestMapPointFactory : public MapPointFactoryFD {
public:
    MapPoint* CreatePoint(const dbReference<DbPointFeature>& point) override;
};

class TestMapHandlerFactory : public HandlerFactoryFDTA {
protected:
    MapElementProviderFD* CreateMapElementProviderFD() override { return new TestMapProvider; }
    MapEdgeFactoryFD* CreateMapEdgeFactoryFD() override { return new TestMapEdgeFactory; }
    MapPolygonFactoryFD* CreateMapPolygonFactoryFD() override { return new TestMapPolygonFactory; }
    MapPointFactoryFD* CreateMapPointFactoryFD() override { return new TestMapPointFactory; }
};

// Opens the builder's database as the GDF database and a fresh cluster database in the folder
// with one DbClusterConfig of the world region (unless withConfig is off) and the countries DEU
// and AUT; the files are "gdf<run>.dbs" and "cluster<run>.dbs". False when one cannot be opened.
bool OpenMapDrawingDatabases(const GDFBuilder& b, const std::string& folder, int run, int32_t worldRegion = 0,
                             bool withConfig = true);
