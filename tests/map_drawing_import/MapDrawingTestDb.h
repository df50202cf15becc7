#pragma once
// A GDF database written by the GDF builder (ProDatabase::GDF()) and a fresh cluster database
// (ProDatabase::Cluster()) with its configuration record (TeleAtlas supplier) and the countries
// of the builder's data, for the tests of the map drawing import.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Import/MapDrawingFD/MapEdgeFactoryFD.h"
#include "tests/gdf_builder/AsciiNetwork.h"
#include "tests/gdf_builder/GDFBuilder.h"
#include "tests/map_drawing_import/TestMapFlavour.h"

class MapDrawingTestDb : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the builder's database and opens it as the GDF database; a fresh cluster database
    // with one DbClusterConfig of the world region (supplier TeleAtlas) unless withConfig is off.
    void Open(const GDFBuilder& b, int32_t worldRegion = 0, bool withConfig = true);
    // Closes both and opens the next pair (for the next case of a table).
    void Reopen(const GDFBuilder& b, int32_t worldRegion = 0, bool withConfig = true);
    std::string File(const std::string& name) const { return m_folder + "/" + name; }
    // Line groups as the road names of the drawing ("?" for a line it does not draw).
    static std::vector<std::vector<std::string>> GroupNames(const LineFeatureGroupList& groups,
                                                            const AsciiNetwork& net);
    // The edge a factory makes (zoom level 4) from the road start of the line group of the roads
    // named, the number of those roads it consumed and the assertions reported on the way.
    struct EdgeRun {
        std::unique_ptr<MapEdge> edge;
        int consumed = 0;
        uint64_t asserts = 0;
    };
    static EdgeRun RunEdgeFactory(MapEdgeFactoryFD& factory, FeatureProxyFactory& proxies, const AsciiNetwork& net,
                                  const std::string& start, const std::vector<std::string>& group);

    std::string m_folder;
    int m_run = 0;
};
