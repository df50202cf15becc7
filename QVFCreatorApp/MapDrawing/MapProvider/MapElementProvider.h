// Which GDF features the GUI compiler's map drawing draws on each zoom level (0 the coarsest to 5
// the finest): line features in groups, area features and point features, read from the GDF
// database through queries with bound values (and, when the run configuration says so, the
// overlap test with its filter rectangle).
//
//     gui::MapElementProviderImpl provider;     // reads the cluster database's DbClusterConfig
//     provider.SetConfiguration(&appConfig.m_clusterDbConfig);
//     gui::LineGroupList groups; provider.GetLineFeatures(level, groups);
//
// GDF codes used: feature classes 1199 (boundary line, attribute "12" the boundary level),
// 4110 (road element), 4130 (ferry connection), 4210, 4310 (water; attribute "WT" the water
// type), 7190, 7379 (city centre; attribute "$P" the population), 8000 (relationship test at
// level 3, see IsTakenClass8000Point); areas 3110, 9057, 7120, 7180, 7170, 9050, 9051, 7110, 7111.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbAreaFeature;
class DbLineFeature;
class DbPointFeature;
class DbSegmentedAttribute;
class dbQuery;

namespace gui {

class ClusterDbConfig;

using LineGroup = std::vector<dbReference<DbLineFeature>>;
using LineGroupList = std::vector<LineGroup>;
using AreaList = std::vector<dbReference<DbAreaFeature>>;
using PointList = std::vector<dbReference<DbPointFeature>>;

class MapElementProvider {
public:
    virtual ~MapElementProvider();
    // Each appends its answer for the zoom level (0..5; above 5: assertion failure, nothing).
    virtual void GetLineFeatures(uint32_t zoomLevel, LineGroupList& out) = 0;
    virtual void GetAreaFeatures(uint32_t zoomLevel, AreaList& out) = 0;
    virtual void GetPointFeatures(uint32_t zoomLevel, PointList& out) = 0;
};

class MapElementProviderImpl : public MapElementProvider {
public:
    static constexpr uint32_t kMaxZoomLevel = 5;

    // Keeps m_worldRegion of the cluster database's single DbClusterConfig (not exactly one:
    // assertion failure; none: world region 0).
    MapElementProviderImpl();
    ~MapElementProviderImpl() override;

    // The cluster database configuration of the run (its filter rectangle is used when set).
    void SetConfiguration(const ClusterDbConfig* config) { m_config = config; }
    void SetLineGroupList(LineGroupList* list) { m_lineGroupList = list; }
    int32_t GetWorldRegion() const { return m_worldRegion; }

    void GetLineFeatures(uint32_t zoomLevel, LineGroupList& out) override;
    void GetAreaFeatures(uint32_t zoomLevel, AreaList& out) override;
    void GetPointFeatures(uint32_t zoomLevel, PointList& out) override;

    // The last value of an integer attribute among the feature's attribute sets; false when
    // there is none.
    static bool GetLastAttribute(const dbArray<dbReference<DbSegmentedAttribute>>& attributes, const char* type,
                                 int32_t& value);
    // Whether a road element or ferry connection carries a major route number of its country.
    static bool HasMajorRouteNumber(const DbLineFeature& line);
    // The class-8000 test of zoom level 3: the point's first relationship has code 1029 and two
    // members, the second a complex feature (category 4) of class 4145; among that feature's
    // line members one whose first flag (m_fromPointIdPresent) is 1 and whose second value
    // (m_toPointId) is not 0. A relationship without these members is an assertion failure and
    // the point is not taken.
    static bool IsTakenClass8000Point(const DbPointFeature& point);

private:
    // The boundary-line groups of the level.
    void AddBoundaryLines(LineGroupList& out);
    void RunBoundaryQuery(int32_t level, bool withZone, int32_t zone, LineGroupList& out);
    // Runs the query (with the rectangle condition) and hands each record and its reference on.
    template <class T, class Take> void Select(const char* condition, Take take) const;
    // Appends the rectangle condition when the configuration asks for it.
    void AddFilter(dbQuery& q) const;
    // Road elements and ferry connections of a query, filtered.
    void AddRoads(const char* condition, bool routeNumberTest, bool skipRamps, bool skipPluralJunctions,
                  LineGroup& group);
    void AddAll(const char* condition, LineGroup& group);

    const ClusterDbConfig* m_config = nullptr;
    int32_t m_worldRegion = 0;
    LineGroupList* m_lineGroupList = nullptr;
};

} // namespace gui
