// The GUI compiler's POI import: the twelve-column POI file into DbPOI records, the POI
// clusters, their indexes and the commit of the cluster database, in that order whatever
// happens in an earlier step.
#pragma once

#include "VyCommon/MrString.h"

namespace gui {

class ClusterDbConfig;

class POIHandler {
public:
    POIHandler() = default;
    virtual ~POIHandler() = default;

    void SetPOIFileName(const MrString& name) { m_poiFileName = name; }
    void SetClusterDbConfig(ClusterDbConfig* config) { m_config = config; }
    void Run();
    // After Run: the POI file was read to its end and the POIs were clustered and committed.
    bool Succeeded() const { return m_succeeded; }

private:
    MrString m_poiFileName;
    ClusterDbConfig* m_config = nullptr; // set by the driver, not read here
    bool m_succeeded = false;
};

} // namespace gui
