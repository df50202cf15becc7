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

private:
    MrString m_poiFileName;
    ClusterDbConfig* m_config = nullptr; // set by the driver, not read here
};

} // namespace gui
