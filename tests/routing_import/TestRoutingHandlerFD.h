#pragma once
// The format-dependent routing handler of the tests: writes the routing network of a GDF
// database described with the GDF builder. Every line feature of class 4110 or 4130 becomes one
// routing edge with one guidance edge (the line's points, listing the line), its end points
// become routing nodes of source type 0; the GDF-id maps are filled and end points on the
// database border give BorderNodeInfo records. What GDF attributes would say (speeds, layer,
// roundabout, ramp) the test gives per line in `roads`. Turn prohibitions are the codes 2101
// and 2103.

#include <map>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "Import/RoutingGuidanceFI/ConnectionMatrixBuilderFD.h"
#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFD.h"

struct TestRoad {
    uint8_t speedAB = 50;
    uint8_t speedBA = 50;
    uint8_t layer = 0;
    bool roundabout = false;
    bool ramp = false;
    bool skip = false; // not routable (no edge)
};

class TestMatrixBuilder : public ConnectionMatrixBuilderFD {
public:
    explicit TestMatrixBuilder(int* adjusted) : m_adjusted(adjusted) {}
    bool IsProhibitedTurn(const DbRelationshipUse& use) override
    {
        return use.m_relationshipCode == 2101 || use.m_relationshipCode == 2103;
    }
    void AdjustNodeMatrix(dbCursor<DbRoutingNode>&, dbCursor<DbPointFeature>&) override { ++*m_adjusted; }
    int* m_adjusted; // counts the nodes the hook was asked for
};

class TestRoutingHandlerFD : public RoutingGuidanceHandlerFD {
public:
    TestRoutingHandlerFD() { m_matrixBuilder = new TestMatrixBuilder(&adjustedNodes); }
    void CreateRoadsAndFerries() override;
    void CreateLaneInfo() override { ++laneCalls; }

    std::map<oid_t, TestRoad> roads; // by line feature reference
    int laneCalls = 0;
    int adjustedNodes = 0;
};

// No flavour rules: every node the base leaves open gets the default.
class TestManoeuvreBuilderFD : public ManoeuvreBuilderFD {
public:
    bool SetManoeuvreFromLineFeatures(DbRoutingNode&, const dbReference<DbRoutingNode>&) override { return false; }
    bool SetManoeuvreFromPointFeature(DbRoutingNode&) override { return false; }
};
