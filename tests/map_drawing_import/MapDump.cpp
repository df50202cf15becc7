/*
 * Writes the zoom levels and then the map clusters with all their elements as text, in an order
 * that does not depend on how the clusters were stored. A first pass over the clusters collects
 * only record numbers, sorted by level and cluster id. A second pass loads each cluster by number
 * and follows its references to polygons, edges and points. It reads the global cluster database,
 * which must be open with its record classes bound.
 */
#include "tests/map_drawing_import/MapDump.h"

#include <algorithm>
#include <map>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapCluster.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapConfiguration.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapEdge.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPoint.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbMapPolygon.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"

namespace {
// The leading blank separates the pairs, so callers add none of their own.
void Coord(std::ostream& out, int32_t x, int32_t y)
{
    out << " (" << x << "," << y << ")";
}
} // namespace

void DumpMapTables(std::ostream& out)
{
    dbCursor<DbMapConfiguration> configurations;
    if (configurations.select() > 0) {
        do {
            out << "zoom levels:";
            for (const DbZoomLevel& z : configurations->m_zoomLevelList)
                out << " " << z.m_realMetersPerPixel << "/" << (z.m_incompleteStreets ? 1 : 0);
            out << "\n";
        } while (configurations.next() != nullptr);
    }
    // Level, cluster id, record number.
    std::map<std::pair<int, int>, std::vector<oid_t>> order;
    // The map sorts by level first and cluster id second: records stored as (5,1), (4,0), (5,0)
    // come out as (4,0), (5,0), (5,1). Clusters that share both numbers are all kept, in the order
    // the cursor finds them.
    dbCursor<DbMapCluster> clusters;
    // Without clusters the output ends after the zoom levels. The return also keeps the loop below
    // from reading a cursor that has no current record.
    if (clusters.select() == 0)
        return;
    do
        order[{clusters->m_zoomLevel, clusters->m_clusterID}].push_back(clusters.currentId());
    while (clusters.next() != nullptr);
    for (const auto& [key, ids] : order) {
        for (oid_t id : ids) {
            DbMapCluster c;
            load(dbReference<DbMapCluster>(id), c);
            out << "level " << key.first << " cluster " << key.second << " #" << id << " zone " << c.m_exportZone
                << " unit " << c.m_unitSize << " rect";
            Coord(out, c.m_rect.lowX(), c.m_rect.lowY());
            out << "-";
            Coord(out, c.m_rect.highX(), c.m_rect.highY());
            out << " polygons " << c.m_polygons.size() << " edges " << c.m_edges.size() << " points "
                << c.m_points.size() << "\n";
            for (const dbReference<DbMapPolygon>& ref : c.m_polygons) {
                DbMapPolygon p;
                load(ref, p);
                out << "  polygon #" << ref.getOid() << " type " << p.m_type << " points " << p.m_geometry.size();
                for (const DbMapPolygonPoint& q : p.m_geometry) {
                    Coord(out, q.m_x, q.m_y);
                    // The marks follow the closing bracket directly, and a point that is both
                    // artificial and the end of its ring gets "AE".
                    out << (q.m_isArtificial ? "A" : "") << (q.m_isEndPoint ? "E" : "");
                }
                out << "\n";
            }
            for (const dbReference<DbMapEdge>& ref : c.m_edges) {
                DbMapEdge e;
                load(ref, e);
                // The casts to int matter for one-byte fields, which a stream would otherwise
                // print as characters. The quotes make an empty name visible as "".
                out << "  edge #" << ref.getOid() << " type " << e.m_type << " name \"" << e.m_name << "\" nametype "
                    << int(e.m_nameType) << " country " << int(e.m_countryCode) << " points " << e.m_geometry.size();
                for (const DbCoord& q : e.m_geometry)
                    Coord(out, q.m_x, q.m_y);
                out << "\n";
            }
            for (const dbReference<DbMapPoint>& ref : c.m_points) {
                DbMapPoint p;
                load(ref, p);
                out << "  point #" << ref.getOid() << " type " << p.m_type << " name \"" << p.m_name << "\" capital "
                    << (p.m_capital ? 1 : 0);
                Coord(out, p.m_pos.m_x, p.m_pos.m_y);
                out << "\n";
            }
        }
    }
}
