// BorderNodeInfo: one routing node on the border of the GDF database, as the road creation
// finds it: the position, level and export zone of its GDF point feature and the names of every
// road element that uses the point (private 8-bit copies).
#pragma once

#include <cstdint>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbPointFeature;
class DbRoutingNode;
class FeatureProxyFactory;

class BorderNodeInfo {
public:
    // Reads the point feature under the cursor; the names through a line proxy of the factory
    // (no factory: no names).
    BorderNodeInfo(const dbReference<DbRoutingNode>& node, dbCursor<DbPointFeature>& pointFeature,
                   FeatureProxyFactory* factory);
    BorderNodeInfo(const BorderNodeInfo&) = delete;
    BorderNodeInfo& operator=(const BorderNodeInfo&) = delete;
    virtual ~BorderNodeInfo();

    int32_t m_x = 0;
    int32_t m_y = 0;
    int32_t m_zLevel = 0;
    dbReference<DbRoutingNode> m_node;
    int32_t m_exportZone = 0;
    VyArray<char*> m_names; // owned
};
