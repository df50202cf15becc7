#pragma once
// A GDF database written by the GDF builder (ProDatabase::GDF()) and a fresh cluster database
// (ProDatabase::Cluster()) with its configuration record (TeleAtlas supplier) and the countries
// of the builder's data, for the tests of the map drawing import.

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

    std::string m_folder;
    int m_run = 0;
};
