// RoutingEdgeProxyFD: the flavour-independent base of the proxies through which a data
// flavour fills one DbRoutingEdge record while it creates the roads (ownership: EdgeProxyFD),
// with what both flavours fill alike from a road element (4110) or ferry connection (4130).
//
// Speeds: the line proxy's speed in the directions its traffic flow allows (1 both, 2 along the
// line, 3 against it, 4 none), averaged over the edge weighted by length; while the edge has no
// length yet, the line feature's own speeds. Bad input is reported through the assertion
// handler under the flavour's source name.
#pragma once

#include <cstdint>
#include <tuple>
#include <utility>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "Import/RoutingGuidanceFI/EdgeProxyFD.h"

class DbLineFeature;
class DbPointFeature;
class LineFeatureProxy;

// The number of routing layers of the cluster database, set by the road build from the
// configuration record before the first edge; the routing edge proxies read it.
extern uint32_t NumRoutingLayers;

// Makes record anew, as a default-made one, keeping the room of the listed lists (emptied):
// for records made again and again in the same place.
template <class Record, class... List> void RenewKeepingRoom(Record& record, List Record::*... lists)
{
    std::tuple<List...> kept(std::move(record.*lists)...);
    record = Record();
    std::apply([&](List&... list) { ((list.clear(), record.*lists = std::move(list)), ...); }, kept);
}

class RoutingEdgeProxyFD : public EdgeProxyFD<DbRoutingEdge> {
public:
    static constexpr int32_t kRoadElement = 4110;
    static constexpr int32_t kFerryConnection = 4130;

    explicit RoutingEdgeProxyFD(DbRoutingEdge* edge) : EdgeProxyFD(edge) {}

    // Whether the line runs forward when entered at point (its from-point). A point that is
    // neither end is reported as (source, line) and taken as forward.
    static bool EntersForward(const DbLineFeature& line, const dbReference<DbPointFeature>& point, const char* source,
                              int sourceLine);

protected:
    // The record to fill: a new one owned by the proxy, or the caller's, made anew keeping the
    // room of its lists (not owned).
    void HoldNewEdge();
    void HoldRenewedEdge(DbRoutingEdge& record);
    // Starts filling the held record with the chain's first line feature (record, through line)
    // entered at point: its speeds and length, and the common fields. Null when there is no record.
    const DbLineFeature* StartFill(const DbLineFeature* record, LineFeatureProxy& line,
                                   const dbReference<DbPointFeature>& point, const char* source);
    // Adds the record (its proxy line for the speed), entered at point, to the held edge: speeds,
    // length, TMC flag.
    void AppendRecord(const DbLineFeature* record, LineFeatureProxy& line, const dbReference<DbPointFeature>& point,
                      const char* source);
    // The fields both flavours take alike from the chain's first line feature: U-turn, toll,
    // traffic flags, pedestrians, motorway, country and export zone.
    void FillCommon(const DbLineFeature& record, LineFeatureProxy& line, const char* source);
};
