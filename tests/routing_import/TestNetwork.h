/*
 * Lets a test describe a road network by its junctions, while the matching topology goes into the
 * caller's builder. Each junction's topology node is remembered under the oid of its point
 * feature, and a road looks up both ends there, so junctions have to be created before the roads
 * that join them.
 */
#pragma once
// Junctions (point features of class 4120 on one topology node) and roads (line features of
// class 4110 over one edge) described with the GDF builder.

#include <map>
#include <string>
#include <vector>

#include "tests/gdf_builder/GDFBuilder.h"

class TestNetwork {
public:
    // Only a reference is kept, so the builder must outlive this object.
    explicit TestNetwork(GDFBuilder& builder) : b(builder) {}

    dbReference<DbPointFeature> Junction(int32_t x, int32_t y, int32_t zone = 1, bool onBorder = false,
                                         uint8_t zLevel = 0)
    {
        const dbReference<DbNewNode> n = b.Node(x, y, zLevel);
        const dbReference<DbPointFeature> p = b.Point(4120, {n});
        DbPointFeature& edit = b.EditPoint(p);
        edit.m_exportZone = zone;
        edit.m_onDatabaseBorder = onBorder;
        edit.m_zLevel = zLevel;
        nodes[p.getOid()] = n;
        return p;
    }
    dbReference<DbLineFeature> Road(const dbReference<DbPointFeature>& from, const dbReference<DbPointFeature>& to,
                                    int32_t zone = 1, const std::vector<DbXYZ>& shape = {},
                                    const std::vector<dbReference<DbSegmentedAttribute>>& attributes = {},
                                    const std::string& iso = "DEU")
    {
        // at() throws std::out_of_range for a point feature that this object's Junction did not
        // create.
        const dbReference<DbEdge> e = b.Edge(nodes.at(from.getOid()), nodes.at(to.getOid()), shape);
        const dbReference<DbLineFeature> l = b.Line(4110, {{e, 0}}, from, to, attributes);
        DbLineFeature& edit = b.EditLine(l);
        edit.m_exportZone = zone;
        edit.m_isoCountryCode = iso;
        return l;
    }

    GDFBuilder& b;
    std::map<oid_t, dbReference<DbNewNode>> nodes;
};
