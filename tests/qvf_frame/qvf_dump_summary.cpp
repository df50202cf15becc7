// qvf_dump --summary: a line per block with the number of records of each kind it holds, read
// through the same readers as the block dumps ("none" for a block the file does not have):
//
//   summary: 16764 bytes
//     routing and guidance: clusters 3, routing edges 21, routing nodes 21, guidance edges 21, sub-edges 21
//     road names: clusters 3, edge records 21, named edges 21, house-number ranges 22
//     map drawing: zoom levels 6, clusters 4, polygons 17, edges 6, points 0
//     geocoding: countries 2, administrative clusters 5, areas 7, smallest units 6, streets 21, ...
//     TMC: location tables 1, locations 5, units 1, elements 5
//     POIs: clusters 2, POIs 5
#include "qvf_dump_blocks.h"
#include "qvf_geocoding_reader.h"
#include "qvf_map_pois.h"
#include "qvf_map_reader.h"
#include "qvf_map_routing.h"

namespace qvftest {

// The blocks are taken in a fixed order and the first one that does not read ends the dump, so
// after false the text may already hold the lines of the blocks before it. The section table t
// leads to the routing clusters and the POI tree, while map drawing and geocoding are gated by the
// lengths in the header read here.
bool DumpSummary(QVFFileReader& r, const SectionTable& t, std::string& text, std::string& error)
{
    Header h;
    if (!r.ReadHeader(h)) {
        error = r.Error();
        return false;
    }
    DumpLine(text, "summary: %zu bytes", r.Bytes().size());

    std::vector<MapRoutingCluster> routing;
    if (!ReadMapRoutingClusters(r, t, routing, error))
        return false;
    // Road names are stored with the routing clusters, so without clusters both lines say none.
    if (routing.empty()) {
        DumpLine(text, "  routing and guidance: none");
        DumpLine(text, "  road names: none");
    } else {
        size_t edges = 0, nodes = 0, guidanceEdges = 0, subEdges = 0, nameClusters = 0, records = 0, named = 0,
               ranges = 0;
        for (const MapRoutingCluster& c : routing) {
            edges += c.routingRecord.edges.size();
            nodes += c.routingRecord.nodes.size();
            guidanceEdges += c.guidanceRecord.edges.size();
            for (const GuidanceEdge& g : c.guidanceRecord.edges)
                subEdges += g.subEdges.size();
            // A cluster without name bytes is passed over before decoding and is not counted, so
            // nameClusters can be smaller than routing.size().
            if (c.names.empty())
                continue;
            RoadNameClusterText names;
            // The decoder also needs the edge count of the routing record of this same cluster;
            // the running total in edges or the guidance count would not fit its bytes.
            if (!DecodeRoadNames(c.names.data(), c.names.size(), uint32_t(c.routingRecord.edges.size()), names,
                                 error))
                return false;
            ++nameClusters;
            records += names.records.size();
            // Only a non-empty official name makes a record named: 21 records of which two have an
            // empty one add 21 to records and 19 to named.
            for (const RoadNameRecordText& n : names.records)
                named += n.official.empty() ? 0 : 1;
            ranges += names.ranges.size();
        }
        DumpLine(text,
                 "  routing and guidance: clusters %zu, routing edges %zu, routing nodes %zu, guidance edges %zu, "
                 "sub-edges %zu",
                 routing.size(), edges, nodes, guidanceEdges, subEdges);
        // This is a second way to none: clusters exist, but not one of them carries name bytes.
        if (nameClusters == 0)
            DumpLine(text, "  road names: none");
        else
            DumpLine(text, "  road names: clusters %zu, edge records %zu, named edges %zu, house-number ranges %zu",
                     nameClusters, records, named, ranges);
    }

    // A zoom table of length zero stands for a file without map drawing, and the block reader is
    // then not called.
    if (h.zoomTableLength == 0) {
        DumpLine(text, "  map drawing: none");
    } else {
        MapBlock block;
        if (!ReadMapBlock(r, block, error))
            return false;
        size_t levels = 0, polygons = 0, edges = 0, points = 0;
        // The top bit is masked off before the comparison, so 0x7FFFFFFF and 0xFFFFFFFF both count
        // as an unused level, while 0x80001000 counts as a used one because its low 31 bits are
        // 0x1000.
        for (uint32_t w : block.zoomTable)
            levels += (w & 0x7FFFFFFF) != 0x7FFFFFFF ? 1 : 0;
        for (const MapBlock::Cluster& c : block.clusters) {
            polygons += c.record.polygons.size();
            edges += c.record.edges.size();
            points += c.record.points.size();
        }
        DumpLine(text, "  map drawing: zoom levels %zu, clusters %zu, polygons %zu, edges %zu, points %zu", levels,
                 block.clusters.size(), polygons, edges, points);
    }

    // The TMC tables hang on the countries of the geocoding block, so without that block there can
    // be none of them either.
    if (h.geocodingLength == 0) {
        DumpLine(text, "  geocoding: none");
        DumpLine(text, "  TMC: none");
    } else {
        std::vector<GeoCountry> countries;
        if (!ReadGeocoding(r, countries, error))
            return false;
        size_t clusters = 0, areas = 0, units = 0, streets = 0, streetKeys = 0, cityKeys = 0, zipKeys = 0,
               stateKeys = 0, tables = 0, locations = 0, tmcUnits = 0, elements = 0;
        for (const GeoCountry& c : countries) {
            clusters += c.clusters.size();
            for (const GeoCluster& g : c.clusters) {
                areas += g.areas.size();
                units += g.units.size();
                // Street-index keys come from two places, the index of each area and the local
                // index of each unit, and are added into one figure. A street listed in both is
                // counted twice.
                for (const GeoArea& a : g.areas)
                    streetKeys += a.streetKeys.size();
                for (const GeoUnit& u : g.units) {
                    streets += u.streets.size();
                    streetKeys += u.localKeys.size();
                }
            }
            cityKeys += c.cityKeys.size();
            zipKeys += c.zipKeys.size();
            // State keys are held as one list per state, unlike the single lists of city and zip
            // keys, so they need a loop of their own.
            for (const auto& keys : c.stateKeys)
                stateKeys += keys.size();
            tables += c.tmc.tables.size();
            for (const TmcTable& table : c.tmc.tables) {
                locations += table.locations.size();
                tmcUnits += table.units.size();
                for (const TmcUnit& u : table.units)
                    elements += u.elements.size();
            }
        }
        DumpLine(text,
                 "  geocoding: countries %zu, administrative clusters %zu, areas %zu, smallest units %zu, streets "
                 "%zu, street-index keys %zu, city-name keys %zu, zip keys %zu, state keys %zu",
                 countries.size(), clusters, areas, units, streets, streetKeys, cityKeys, zipKeys, stateKeys);
        // Countries can be present without a location table, so this is decided by the tables
        // counted and not by the block's length.
        if (tables == 0)
            DumpLine(text, "  TMC: none");
        else
            DumpLine(text, "  TMC: location tables %zu, locations %zu, units %zu, elements %zu", tables, locations,
                     tmcUnits, elements);
    }

    // An absent tree has root offset 0, which is where the file header lies, so it must be ruled
    // out before the root is read as a node.
    if (t.poiBTree.Absent()) {
        DumpLine(text, "  POIs: none");
    } else {
        std::vector<MapPoiCluster> clusters;
        if (!ReadMapPoiClusters(r.Bytes(), t.poiBTree.rootOffset, t.poiBTree.height, clusters, error))
            return false;
        size_t pois = 0;
        for (const MapPoiCluster& c : clusters)
            pois += c.image.pois.size();
        DumpLine(text, "  POIs: clusters %zu, POIs %zu", clusters.size(), pois);
    }
    return true;
}

} // namespace qvftest
