/*
 * Turns one routing cluster with its edges, guidance edges and nodes into a compact binary
 * guidance record, and checks such a record against the database. Convert lays a grid over the
 * cluster rectangle, has BuildEdge write each routing edge into its own byte list, and then
 * assembles header, edge offset table, node table and edge bytes in the caller's buffer. BuildEdge
 * cuts each shape into sub-edges with PlanSubEdges and adds the speed limits and lanes from
 * BuildChain. Verify decodes the bytes and walks the same records in the same order, running
 * PlanSubEdges again to know what should be stored. Writing and checking must therefore share the
 * grid, the planning and the LeftOut rule; a change to one side needs the same change on the
 * other.
 */
#include "Export/ExportRoutingGuidance/GuidanceClusterConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbLaneInfo.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/DbIdMap.h"
#include "Export/ExportRoutingGuidance/RoutingClusterConverter.h"
#include "Export/ExportRoutingGuidance/RoutingRecordCache.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/XLogger.h"

using namespace onbguidance;
using BM = BitMaskAccessor;

namespace {
constexpr uint32_t kLogTruncation = 0x10000100u;
// Largest value of a 16-bit offset; it decides both when a grid turns wide and how far into the
// record the last edge may start.
constexpr uint32_t kGuidanceClusterConverterMaxOffset = 0xFFFF;

// Low byte first; bits above the sixteenth are dropped without notice, so callers check the range
// before.
void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void AppendGuidanceU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
// Takes 8 bytes when wide and 4 otherwise. The narrow form keeps just the low 16 bits of each
// offset, which is why BuildEdge rejects offsets beyond the limit before it calls this.
void PutPoint(std::vector<uint8_t>& out, int64_t x, int64_t y, bool wide)
{
    if (wide) {
        AppendGuidanceU32(out, uint32_t(x));
        AppendGuidanceU32(out, uint32_t(y));
    } else {
        PutU16(out, uint32_t(x));
        PutU16(out, uint32_t(y));
    }
}
// Rounds down to the quarter: 7:50 gives 7 * 4 + 50 / 15 = 31, which stands for 7:45. Verification
// converts the database time the same way, so the lost minutes are no difference there.
uint8_t QuarterHour(uint8_t hour, uint8_t minute)
{
    return uint8_t(hour * 4 + minute / 15);
}
// Whether a speed limit is left out (a time-dependent one with more periods than the format holds).
bool LeftOut(const DbGuidanceSpeedLimit& s)
{
    // BuildChain and VerifySpeedLimits both ask this, so a limit that was not written is not
    // expected on reading back either.
    return s.m_type == kTimeDependentKind && s.m_validityPeriods.size() > kMaxPeriods;
}
} // namespace

// ---------------------------------------------------------------------------------------------
int64_t GuidanceClusterConverter::GridOffset(int64_t value, int32_t origin, uint32_t unit)
{
    // Rounds to the nearest grid step, halves away from zero, so both signs behave alike: with
    // unit 10 a distance of 24 gives 58 / 20 = 2, 25 gives 60 / 20 = 3 and -25 gives -(60 / 20) =
    // -3.
    const int64_t d = value - origin;
    // In integers where the quotient's distance from a half, at least 1 / (2 unit) unless it is
    // one, is far beyond the rounding of the division in doubles: the same result.
    if (unit != 0 && unit <= 0xFFFF && d < (int64_t(1) << 40) && d > -(int64_t(1) << 40)) {
        const int64_t u = unit;
        return d >= 0 ? (2 * d + u) / (2 * u) : -((u - 2 * d) / (2 * u));
    }
    const double q = double(d) / double(unit);
    return int64_t(q < 0 ? std::ceil(q - 0.5) : std::floor(q + 0.5));
}

uint32_t GuidanceClusterConverter::GridUnitFor(int32_t bottom, int32_t top)
{
    // Widened to 64 bits before subtracting, as the height of a rectangle can exceed the 32-bit
    // range. An odd height rounds the middle up: 10 to 15 gives 10 + 6 / 2 = 13.
    const int64_t middle = int64_t(bottom) + (int64_t(top) - bottom + 1) / 2;
    // The fraction is cut off, so a very small result becomes 0, which MakeGrid refuses.
    return uint32_t(MercatorPosition::MetresToMercator(double(middle), 3));
}

bool GuidanceClusterConverter::MakeGrid(int32_t left, int32_t bottom, int32_t right, int32_t top, uint32_t unit,
                                        Grid& g)
{
    // The unit is stored in one header byte and is used as a divisor, so only 1 to 255 will do.
    if (unit == 0 || unit > 0xFF) {
        ONB_ASSERT(false);
        return false;
    }
    // Rounds down to a multiple of the unit, for negative values too, where plain division would
    // round towards zero: -25 with unit 10 gives -((25 + 9) / 10) * 10 = -30. The origin thus
    // never lies right of or above the rectangle's corner, and offsets inside the rectangle are
    // not negative.
    auto down = [unit](int32_t v) {
        const int64_t u = unit;
        const int64_t q = v >= 0 ? v / u : -((-int64_t(v) + u - 1) / u);
        return int32_t(q * u);
    };
    g.unit = unit;
    g.originX = down(left);
    g.originY = down(bottom);
    g.right = right;
    g.top = top;
    ONB_ASSERT(g.originX <= left && g.originY <= bottom);
    // Wide when an offset inside the rectangle does not fit 16 bits.
    const int64_t spanX = (int64_t(right) - g.originX + 1) / unit;
    const int64_t spanY = (int64_t(top) - g.originY + 1) / unit;
    // The spans cut off their fraction while GridOffset rounds, so both are tested. With unit 10
    // and a right edge 655,356 from the origin the span is 65,535 and would pass, but the rounded
    // offset is 65,536 and needs the wide form.
    g.wide = spanX > kGuidanceClusterConverterMaxOffset || spanY > kGuidanceClusterConverterMaxOffset ||
             GridOffset(right, g.originX, unit) > kGuidanceClusterConverterMaxOffset ||
             GridOffset(top, g.originY, unit) > kGuidanceClusterConverterMaxOffset;
    return true;
}

// Cuts a polyline into sub-edges, each with a start, an end and up to kMaxIPs intermediate points
// held as signed byte steps on the grid. The end of one sub-edge is the start of the next. A shape
// of fewer than two points gives no plan. BuildEdge and Verify must get identical plans for the
// same shape and grid.
void GuidanceClusterConverter::PlanSubEdges(const std::vector<DbCoord>& P, const Grid& grid, bool log,
                                            std::vector<SubEdgePlan>& out)
{
    if (P.size() < 2) {
        out.clear();
        return;
    }
    const size_t m = P.size() - 1;
    const int64_t u = grid.unit;
    size_t i = 0;
    // The plans already in out are written over (their lists keep their memory); those left
    // over go at the end.
    size_t used = 0;
    // i is the index of the next point to place. Each pass moves it on by at least one, so the
    // loop ends even when a sub-edge takes no intermediate point. With two points there is one
    // pass, no intermediate point and last set.
    do {
        if (used == out.size())
            out.emplace_back();
        SubEdgePlan& s = out[used++];
        s.ips.clear();
        s.direct = s.added = 0;
        s.start = P[i];
        ++i;
        // The position a reader reaches by adding up the stored steps, not the true one. Measuring
        // each step from here keeps rounding errors from piling up: with unit 10 and intermediate
        // x at 0, 14, 28, 42 the steps are 1, 2, 1 and end at 40, while steps between the true
        // points would be 1, 1, 1 and end at 30.
        int64_t cx = grid.originX + GridOffset(s.start.m_x, grid.originX, grid.unit) * u;
        int64_t cy = grid.originY + GridOffset(s.start.m_y, grid.originY, grid.unit) * u;
        auto add = [&](int64_t dx, int64_t dy) {
            s.ips.emplace_back(int32_t(dx), int32_t(dy));
            cx += dx * u;
            cy += dy * u;
        };
        while (i < m) {
            // The list is full: the point at i becomes the end of this sub-edge and the start of
            // the next, so it is not lost.
            if (s.ips.size() >= kMaxIPs)
                break;
            const int64_t dx = GridOffset(P[i].m_x, int32_t(cx), grid.unit);
            const int64_t dy = GridOffset(P[i].m_y, int32_t(cy), grid.unit);
            // The point falls on the grid position already reached, so it adds nothing and is
            // dropped.
            if (dx == 0 && dy == 0) {
                ++i;
                continue;
            }
            if (dx >= -128 && dx <= 127 && dy >= -128 && dy <= 127) {
                add(dx, dy);
                ++s.direct;
                ++i;
                continue;
            }
            // The step is too long for a signed byte and is split into equal parts along the line,
            // the longer axis taking 127 each time. For dx 300 and dy 100, k is 2.36, so two steps
            // of (127, 42) and a rest of (46, 16) are added.
            const double k = double(std::max(std::llabs(dx), std::llabs(dy))) / 127.0;
            auto step = [k](int64_t d) {
                const double v = double(d) / k;
                const int64_t r = int64_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
                return std::clamp<int64_t>(r, -128, 127);
            };
            const int64_t sx = step(dx), sy = step(dy);
            const int64_t steps = int64_t(std::floor(k));
            // Counts one more for a possible rest. If the parts do not fit, the point ends the
            // sub-edge instead; its end is stored as an offset from the origin, so any distance
            // can be bridged without intermediate points, even one needing more than kMaxIPs
            // steps.
            if (int64_t(s.ips.size()) + steps + 1 > int64_t(kMaxIPs))
                break;
            for (int64_t n = 0; n < steps; ++n) {
                add(sx, sy);
                ++s.added;
            }
            // The rest closes the gap that the whole steps leave. On the shorter axis it also
            // carries the rounding error of every step, so it can grow with their number. When it
            // is clamped, cx and cy follow the clamped value, and the next point is measured from
            // where the reader really stands.
            int64_t rx = dx - steps * sx, ry = dy - steps * sy;
            if (rx != 0 || ry != 0) {
                if (rx < -128 || rx > 127) {
                    if (log)
                        XLogger::Instance()->Log(kLogTruncation, "Warning: Guidance coordinate truncation xOffs %d!",
                                                 int(rx));
                    rx = std::clamp<int64_t>(rx, -128, 127);
                }
                if (ry < -128 || ry > 127) {
                    if (log)
                        XLogger::Instance()->Log(kLogTruncation, "Warning: Guidance coordinate truncation yOffs %d!",
                                                 int(ry));
                    ry = std::clamp<int64_t>(ry, -128, 127);
                }
                add(rx, ry);
                ++s.added;
            }
            ++i;
        }
        // The point at i was not added as a step, either because it is the final one or because
        // the loop broke off at it.
        s.end = P[i];
        s.last = i == m;
    } while (i < m);
    out.resize(used);
}

// ---------------------------------------------------------------------------------------------
bool GuidanceClusterConverter::Fail(const DbRoutingCluster& c, const std::string& reason)
{
    // Returns false in every case, so callers can log and give up in one statement; Convert turns
    // this into its 0 with the comma operator.
    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Guidance cluster %s cannot be stored: %s!",
                             RoutingClusterConverter::Describe(c).c_str(), reason.c_str());
    return false;
}

// Writes the extensions of one guidance edge: its speed limits in list order, then at most one
// lane record. The edge e is needed to tell at which end a lane connection lies. An empty chain
// means there are none; after a failure the chain may be partly filled and must not be used. With
// log set, left-out limits are also counted.
bool GuidanceClusterConverter::BuildChain(const DbRoutingCluster& c, const DbGuidanceEdge& g, const DbRoutingEdge& e,
                                          bool log, std::vector<uint8_t>& chain)
{
    chain.clear();
    // Lists kept by the thread from edge to edge.
    thread_local std::vector<size_t> starts;
    starts.clear();
    for (const DbGuidanceSpeedLimit& s : g.m_speedLimits) {
        if (LeftOut(s)) {
            if (log) {
                ++m_droppedSpeedLimits;
                XLogger::Instance()->Log(XLOG_ERROR,
                                         "Warning: Time-dependent speed limit with %d validity periods left out!",
                                         int(s.m_validityPeriods.size()));
            }
            continue;
        }
        // Remembers where each extension begins, as which one is the last is known only after the
        // lanes.
        starts.push_back(chain.size());
        // A plain limit for both directions takes the two-byte form; everything else needs the
        // extended one. VerifySpeedLimits makes the same choice.
        if (s.m_type == 0 && s.m_direction == 0) {
            chain.push_back(kSimpleSpeedLimit);
            chain.push_back(s.m_limit);
            continue;
        }
        if (s.m_type > kTimeDependentKind || s.m_direction > 2) {
            ONB_ASSERT(false);
            return Fail(c, "speed limit of kind " + std::to_string(s.m_type) + " direction " +
                               std::to_string(s.m_direction));
        }
        const uint32_t periods = s.m_type == kTimeDependentKind ? uint32_t(s.m_validityPeriods.size()) : 0;
        // Counts the whole extension, type and length bytes included: 4 bytes, or 5 with the day
        // mask plus 2 for each period. It shares its byte with the period count, four bits each:
        // two periods give 5 + 4 = 9 and the byte 0x29. The length must stay within 15, so
        // kMaxPeriods must not go above five.
        const uint32_t length = s.m_type == kTimeDependentKind ? 5 + 2 * periods : 4;
        // Bit 0 stands for A to B and bit 1 for B to A; direction 0 applies to both and sets the
        // two.
        const uint8_t dir = s.m_direction == 0 ? 3 : s.m_direction == 1 ? 1 : 2;
        chain.push_back(kExtendedSpeedLimit);
        chain.push_back(uint8_t((periods << 4) | length));
        chain.push_back(uint8_t(dir | (s.m_type << 2)));
        chain.push_back(s.m_limit);
        if (s.m_type == kTimeDependentKind) {
            chain.push_back(s.m_daymask);
            for (const DbValidityPeriod& p : s.m_validityPeriods) {
                chain.push_back(QuarterHour(p.m_startHour, p.m_startMinute));
                chain.push_back(QuarterHour(p.m_endHour, p.m_endMinute));
            }
        }
    }
    if (!g.m_laneInfo.isNull()) {
        RoutingRecordCache::Use records;
        const DbLaneInfo* found = records->Lanes(g.m_laneInfo);
        if (found == nullptr)
            return Fail(c, "missing lane record");
        const DbLaneInfo& lanes = *found;
        thread_local IdMap<uint32_t> farIndex;
        thread_local std::vector<uint32_t> farIds;
        thread_local std::vector<uint8_t> connections;
        farIndex.clear();
        farIds.clear();
        connections.clear();
        for (const DbLaneConnection& lc : lanes.m_connections) {
            // A connection must lie at one of the two ends of the edge, as a single bit tells them
            // apart.
            const bool atB = lc.m_targetNode == e.m_nodeB;
            if (!atB && lc.m_targetNode != e.m_nodeA) {
                ONB_ASSERT(false);
                return Fail(c, "lane connection at a node that is no end of its edge");
            }
            const DbRoutingNode& node = records->NodeOrEmpty(lc.m_targetNode);
            // A successor that the node lists is stored by its position there, which takes four
            // bits. Any other goes by its full edge ID into a separate list, and the connection
            // holds the index in that list.
            const int pos = node.FirstIndexOf(lc.m_successor);
            uint32_t successor;
            bool far = pos < 0;
            if (!far) {
                successor = uint32_t(pos);
            } else if (const uint32_t* it = farIndex.find(lc.m_successor.getOid())) {
                successor = *it;
            } else {
                // The new index is the list's size before the ID is appended. Several connections
                // to the same far successor share one entry and so cost its four bytes once.
                successor = *farIndex.emplace(lc.m_successor.getOid(), uint32_t(farIds.size())).first;
                farIds.push_back(RoutingClusterConverter::GetEdgeID(lc.m_successor));
            }
            // Also limits the far list to 16 different successors, since their index uses the same
            // four bits.
            if (successor > 15 || lc.m_fromLane > 15 || lc.m_toLane > 15)
                return Fail(c, "lane connection beyond its nibbles");
            // A connection at node B to position 3, from lane 0 to lane 2, becomes 0x01 | 0x30 =
            // 0x31 and then 0x20.
            connections.push_back(uint8_t((atB ? 1 : 0) | (far ? 2 : 0) | (successor << 4)));
            connections.push_back(uint8_t(lc.m_fromLane | (lc.m_toLane << 4)));
        }
        // The 8 are the type, the length, two masks of two bytes and the two counts. Three
        // connections with one far successor take 8 + 4 + 6 = 18 bytes.
        const size_t length = 8 + 4 * farIds.size() + connections.size();
        if (length > 0xFF)
            return Fail(c, "lane connectivity above 255 bytes");
        starts.push_back(chain.size());
        chain.push_back(kLaneConnectivity);
        chain.push_back(uint8_t(length));
        PutU16(chain, lanes.m_laneMaskAB);
        PutU16(chain, lanes.m_laneMaskBA);
        chain.push_back(uint8_t(connections.size() / 2));
        chain.push_back(uint8_t(farIds.size()));
        for (uint32_t id : farIds)
            AppendGuidanceU32(chain, id);
        chain.insert(chain.end(), connections.begin(), connections.end());
    }
    // The top bit of the type byte says that another extension follows, so all but the last get it
    // and the type codes must leave it free. Comparing k + 1 keeps an empty list from wrapping
    // around.
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        chain[starts[k]] |= 0x80;
    return true;
}

// Writes one routing edge as a flag byte, the sub-edge count, the optional links and then the
// sub-edges. Links and sub-edges are gathered apart, since the drawing category in the first byte
// and the count are known only at the end. subEdges and points add up over the cluster; after a
// failure points and stats may include part of this edge, and Convert discards them.
bool GuidanceClusterConverter::BuildEdge(const DbRoutingCluster& c, const Grid& grid, const DbRoutingEdge& e,
                                         std::vector<uint8_t>& out, Statistics& stats, uint32_t& subEdges,
                                         uint32_t& points)
{
    out.clear();
    RoutingRecordCache::Use records;
    uint8_t flags = e.m_uTurnPossible ? 0x08 : 0x00;
    // Lists kept by the thread from edge to edge.
    thread_local std::vector<uint8_t> tail, body, chain;
    thread_local std::vector<SubEdgePlan> plans;
    thread_local std::vector<DbCoord> shape;
    tail.clear();
    if (!e.m_oppositeLane.isNull()) {
        const DbRoutingEdge& opposite = records->EdgeOrEmpty(e.m_oppositeLane);
        // An opposite lane in the same cluster is named by its one-byte index, which fits because
        // Convert allows at most 255 edges; one elsewhere needs its four-byte ID. The two flags
        // tell the reader which form follows.
        if (opposite.m_cluster == e.m_cluster && !opposite.m_outside) {
            const int index = c.GetEdgeIndex(e.m_oppositeLane);
            if (index < 0)
                return Fail(c, "opposite lane not listed by its cluster");
            flags |= 0x10;
            tail.push_back(uint8_t(index));
        } else {
            flags |= 0x20;
            AppendGuidanceU32(tail, RoutingClusterConverter::GetEdgeID(e.m_oppositeLane));
        }
    }
    // Goes behind the opposite lane, so the order of the links is fixed and the flags alone tell
    // where each begins.
    if (!e.m_cloneOf.isNull()) {
        flags |= 0x40;
        AppendGuidanceU32(tail, RoutingClusterConverter::GetEdgeID(e.m_cloneOf));
    }
    if (e.m_guidanceEdges.size() >= 255)
        return Fail(c, "255 or more guidance edges on one routing edge");
    const DbRoutingNode& nodeA = records->NodeOrEmpty(e.m_nodeA);
    const DbRoutingNode& nodeB = records->NodeOrEmpty(e.m_nodeB);
    // Only a node that belongs to this cluster can stand in for an end point, because the reader
    // takes the coordinate from the cluster's own nodes.
    const bool aHere = !e.m_nodeA.isNull() && nodeA.m_cluster == e.m_cluster && !nodeA.m_outside;
    const bool bHere = !e.m_nodeB.isNull() && nodeB.m_cluster == e.m_cluster && !nodeB.m_outside;

    body.clear();
    uint32_t count = 0;
    int drawing = -1;
    for (size_t gi = 0; gi < e.m_guidanceEdges.size(); ++gi) {
        const DbGuidanceEdge* found = records->Guidance(e.m_guidanceEdges[gi]);
        if (found == nullptr)
            return Fail(c, "missing guidance edge");
        const DbGuidanceEdge& g = *found;
        if (g.m_coordList.size() < 2 || g.m_reverseDirection) {
            ONB_ASSERT(false);
            return Fail(c, "guidance edge of fewer than two points or against its edge");
        }
        // The first guidance edge sets the category for the whole routing edge; the others are
        // only asserted to agree.
        if (drawing < 0)
            drawing = g.m_drawingCategory;
        ONB_ASSERT(drawing == g.m_drawingCategory);
        if (g.m_roadClass > 7 || g.m_laneCategory > 3)
            return Fail(c, "road class or lane category beyond its bits");
        // Counts the database points before planning, not the points that end up stored.
        points += uint32_t(g.m_coordList.size());
        shape.assign(g.m_coordList.begin(), g.m_coordList.end());
        // Truncation warnings are asked for here and not in Verify, so they are logged once per
        // shape.
        PlanSubEdges(shape, grid, true, plans);
        // Built once per guidance edge and repeated behind each of its sub-edges, so that each can
        // be read without its neighbours.
        if (!BuildChain(c, g, e, true, chain))
            return false;
        const bool lastGuidance = gi + 1 == e.m_guidanceEdges.size();
        for (const SubEdgePlan& s : plans) {
            const bool lastSub = lastGuidance && s.last;
            // The true coordinates are compared, not the grid offsets: a point that merely rounds
            // to the node's position is still written out. The test is made for every sub-edge,
            // not just the first and the last.
            const bool startOmitted = aHere && nodeA.m_coord == s.start;
            const bool endOmitted = bHere && nodeB.m_coord == s.end;
            // Road class sits in bits 3 to 5 and lane category in bits 6 and 7. Class 4, category
            // 1 and an omitted start give 0x20 | 0x40 | 0x01 = 0x61.
            uint8_t b0 =
                uint8_t((startOmitted ? 1 : 0) | (endOmitted ? 2 : 0) | (g.m_roadClass << 3) | (g.m_laneCategory << 6));
            uint8_t b1 = uint8_t((g.m_intersectionInternal ? 0x01 : 0) | (g.m_fullyDigitized ? 0x02 : 0) |
                                 (g.m_ramp ? 0x04 : 0) | (g.m_roundabout ? 0x08 : 0) | (g.m_pluralJunction ? 0x10 : 0) |
                                 (g.m_urban ? 0x20 : 0) | (g.m_paved ? 0x40 : 0) | (chain.empty() ? 0 : 0x80));
            body.push_back(b0);
            body.push_back(b1);
            // The number of steps takes one byte, so kMaxIPs must not exceed 255.
            body.push_back(uint8_t(s.ips.size()));
            for (const auto& ip : s.ips) {
                body.push_back(uint8_t(int8_t(ip.first)));
                body.push_back(uint8_t(int8_t(ip.second)));
            }
            const int64_t sx = GridOffset(s.start.m_x, grid.originX, grid.unit);
            const int64_t sy = GridOffset(s.start.m_y, grid.originY, grid.unit);
            const int64_t ex = GridOffset(s.end.m_x, grid.originX, grid.unit);
            const int64_t ey = GridOffset(s.end.m_y, grid.originY, grid.unit);
            const int64_t limit = grid.wide ? 0xFFFFFFFFll : 0xFFFFll;
            // Comes before PutPoint, which would cut off the upper bits. Omitted points are
            // checked as well.
            if (std::min({sx, sy, ex, ey}) < 0 || std::max({sx, sy, ex, ey}) > limit)
                return Fail(c, "shape point outside the cluster rectangle");
            if (!startOmitted)
                PutPoint(body, sx, sy, grid.wide);
            if (!endOmitted)
                PutPoint(body, ex, ey, grid.wide);
            // The last sub-edge of the routing edge has no size byte before its chain, as no
            // sub-edge follows that a reader would have to find. The limit of 255 bytes applies
            // only where the byte is written.
            if (!chain.empty() && !lastSub) {
                if (chain.size() > 0xFF)
                    return Fail(c, "extension chain longer than its size byte");
                body.push_back(uint8_t(chain.size()));
            }
            body.insert(body.end(), chain.begin(), chain.end());
            stats.m_directIPs += s.direct;
            stats.m_addedIPs += s.added;
            ++count;
        }
    }
    if (count > 255)
        return Fail(c, "more than 255 sub-edges on one routing edge");
    // The category takes the three bits below the flags, which begin at 0x08. An edge without
    // guidance edges stores category 0 and a count of 0.
    if (drawing > 7)
        return Fail(c, "drawing category beyond its bits");
    out.push_back(uint8_t(flags | (drawing < 0 ? 0 : drawing)));
    out.push_back(uint8_t(count));
    out.insert(out.end(), tail.begin(), tail.end());
    out.insert(out.end(), body.begin(), body.end());
    subEdges += count;
    return true;
}

// Returns the record's size, or 0 after a logged failure. The buffer must hold kBufferSize bytes;
// after a failure it may be partly written. Every edge is built before the first byte goes into
// the buffer, because the table sizes depend on the edge sizes.
uint32_t GuidanceClusterConverter::Convert(const DbRoutingCluster& c, uint8_t* buffer)
{
    RoutingRecordCache::Use records;
    const uint32_t N = uint32_t(c.m_routingNodes.size());
    const uint32_t E = uint32_t(c.m_routingEdges.size());
    // Both counts are stored in single header bytes.
    if (N > 255 || E > 255)
        return Fail(c, "too many elements"), 0;
    const int32_t left = c.m_rect.lowX(), bottom = c.m_rect.lowY(), right = c.m_rect.highX(), top = c.m_rect.highY();
    Grid grid;
    if (!MakeGrid(left, bottom, right, top, GridUnitFor(bottom, top), grid))
        return Fail(c, "grid unit"), 0;

    Statistics stats;
    // The edges' bytes, kept by the thread from cluster to cluster (BuildEdge clears each).
    thread_local std::vector<std::vector<uint8_t>> edges;
    thread_local std::vector<uint32_t> starts;
    // The list only grows, so entries from E on can hold bytes of an earlier cluster. Loops must
    // run to E, not to its size.
    if (edges.size() < E)
        edges.resize(E);
    starts.clear();
    uint32_t subEdges = 0, points = 0, relative = 0;
    for (uint32_t i = 0; i < E; ++i) {
        const DbRoutingEdge* e = records->Edge(c.m_routingEdges[i]);
        if (e == nullptr)
            return Fail(c, "missing routing edge"), 0;
        if (!BuildEdge(c, grid, *e, edges[i], stats, subEdges, points))
            return 0;
        // Relative to the first edge byte, whose place is unknown until the form of the offset
        // table is chosen.
        starts.push_back(relative);
        relative += uint32_t(edges[i].size());
    }
    if (subEdges > 0xFFFF)
        return Fail(c, "more than 65,535 sub-edges"), 0;
    const bool compact = CompactTableFits(starts);
    const uint32_t nodeTable = NodeTableOffset(E, compact);
    const uint32_t entry = NodeEntrySize(grid.wide);
    const uint32_t first = nodeTable + entry * N;
    const uint32_t size = first + relative;
    // Has to come before the memset, which would otherwise write past the buffer.
    if (size > kBufferSize)
        return Fail(c, "record above 200,000 bytes"), 0;
    // The starts only rise, so testing the last one covers all. The last edge itself may run
    // beyond 65,535, since just its start is stored.
    if (E > 0 && first + starts.back() > kGuidanceClusterConverterMaxOffset)
        return Fail(c, "edge offset beyond 65,535"), 0;

    // Nodes outside the rectangle rely on this: their offsets are skipped below and stay 0.
    std::memset(buffer, 0, size);
    BM::SetI32(buffer, grid.originX);
    BM::SetI32(buffer + 4, grid.originY);
    // Right and top are stored as the database has them; only left and bottom are moved to the
    // grid.
    BM::SetI32(buffer + 8, right);
    BM::SetI32(buffer + 12, top);
    BM::SetU16(buffer + 16, subEdges);
    // Only the low 16 bits are kept, so 70,000 points appear as 4,464. More points are no failure,
    // unlike more sub-edges.
    BM::SetU16(buffer + 18, points & 0xFFFF);
    buffer[20] =
        uint8_t((grid.wide ? kFlagWide : 0) | (compact ? kFlagCompact : 0) | (c.m_drivingSideLeft ? kFlagLeft : 0));
    buffer[21] = uint8_t(grid.unit);
    buffer[22] = uint8_t(N);
    buffer[23] = uint8_t(E);
    for (uint32_t i = 0; i < E; ++i) {
        const uint32_t offset = first + starts[i];
        // In the compact table every eighth edge has a 16-bit offset and the seven after it a
        // one-byte distance from it. The distances are packed from byte 88 on, without gaps for
        // the group leaders: edge 1 is at 87 + 1 - 0 = 88, edge 7 at 94 and edge 9 at 87 + 9 - 1 =
        // 95. The up to 32 leaders of 255 edges have to fit before them.
        if (!compact)
            BM::SetU16(buffer + kHeaderSize + 2 * i, offset);
        else if (i % 8 == 0)
            BM::SetU16(buffer + kHeaderSize + 2 * (i / 8), offset);
        else
            buffer[87 + i - i / 8] = uint8_t(starts[i] - starts[i - i % 8]);
        std::memcpy(buffer + offset, edges[i].data(), edges[i].size());
    }
    for (uint32_t i = 0; i < N; ++i) {
        const DbRoutingNode* found = records->Node(c.m_routingNodes[i]);
        if (found == nullptr)
            return Fail(c, "missing routing node"), 0;
        const DbRoutingNode& n = *found;
        uint8_t* p = buffer + nodeTable + entry * i;
        p[0] = n.m_manoeuvre;
        // Measured from the grid origin, so a node between the origin and the rectangle's left or
        // bottom side still counts as inside. A node outside is no failure and keeps its manoeuvre
        // byte. Verify uses the same test to skip the offsets.
        const bool inside = n.m_coord.m_x >= grid.originX && n.m_coord.m_x <= right && n.m_coord.m_y >= grid.originY &&
                            n.m_coord.m_y <= top;
        if (!inside)
            continue;
        const int64_t x = GridOffset(n.m_coord.m_x, grid.originX, grid.unit);
        const int64_t y = GridOffset(n.m_coord.m_y, grid.originY, grid.unit);
        if (grid.wide) {
            BM::SetU32(p + 1, x);
            BM::SetU32(p + 5, y);
        } else if (!BM::SetU16(p + 1, x) || !BM::SetU16(p + 3, y)) {
            return Fail(c, "node offset beyond 16 bits"), 0;
        }
    }
    // Added only now, so that a cluster which failed on the way leaves these counters unchanged.
    m_statistics.m_directIPs += stats.m_directIPs;
    m_statistics.m_addedIPs += stats.m_addedIPs;
    if (grid.wide)
        ++m_statistics.m_wideClusters;
    return size;
}

// ---------------------------------------------------------------------------------------------
void GuidanceClusterConverter::Mismatch(const char* label)
{
    // Only notes the difference and lets the caller go on, so one run of Verify can report
    // several.
    XLogger::Instance()->Log(XLOG_ERROR, "ERROR: QVF Guidance Cluster verification failed at %s!", label);
    ONB_ASSERT(false);
    m_verifyOk = false;
}

// The do-while makes this a single statement, which the unbraced ifs below rely on. It does not
// leave the function, so code after it must still guard its own indexes.
#define GUIDANCE_VERIFY(cond, label)                                                                                   \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            Mismatch(label);                                                                                           \
    } while (0)

// Walks the limits and the decoded extensions side by side from k, and leaves k at the first
// extension not used, where VerifyLanes goes on. If the chain is too short it reports once and
// stops.
void GuidanceClusterConverter::VerifySpeedLimits(const DbGuidanceEdge& g, const std::vector<ExtensionImage>& chain,
                                                 size_t& k)
{
    for (const DbGuidanceSpeedLimit& s : g.m_speedLimits) {
        if (LeftOut(s))
            continue;
        if (k >= chain.size()) {
            Mismatch("Edge: speed limit type");
            return;
        }
        const ExtensionImage& x = chain[k++];
        if (s.m_type == 0 && s.m_direction == 0) {
            GUIDANCE_VERIFY(x.type == kSimpleSpeedLimit, "Edge: speed limit type");
            GUIDANCE_VERIFY(x.speed.limit == s.m_limit, "Edge: speed limit value");
            continue;
        }
        GUIDANCE_VERIFY(x.type == kExtendedSpeedLimit && x.speed.kind == s.m_type, "Edge: speed limit type");
        if (s.m_type == kTimeDependentKind) {
            GUIDANCE_VERIFY(x.speed.dayMask == s.m_daymask, "Edge: speed limit day mask");
            GUIDANCE_VERIFY(x.speed.periods.size() == s.m_validityPeriods.size(), "Edge: speed limit validity periods");
            // Bounded by both lists, since a difference in their lengths was only reported above.
            for (size_t p = 0; p < s.m_validityPeriods.size() && p < x.speed.periods.size(); ++p) {
                const DbValidityPeriod& v = s.m_validityPeriods[p];
                GUIDANCE_VERIFY(x.speed.periods[p].first == QuarterHour(v.m_startHour, v.m_startMinute),
                                "Edge: speed limit start time");
                GUIDANCE_VERIFY(x.speed.periods[p].second == QuarterHour(v.m_endHour, v.m_endMinute),
                                "Edge: speed limit end time");
            }
        }
        GUIDANCE_VERIFY(x.speed.aToB == (s.m_direction == 0 || s.m_direction == 1), "Ext. speed limit: dir AB");
        GUIDANCE_VERIFY(x.speed.bToA == (s.m_direction == 0 || s.m_direction == 2), "Ext. speed limit: dir BA");
        GUIDANCE_VERIFY(x.speed.limit == s.m_limit, "Ext. speed limit: limit");
    }
}

// Expects the lane record right behind the speed limits. On a wrong type k stays where it is, so
// Verify also sees an extension left over if one is there.
void GuidanceClusterConverter::VerifyLanes(const DbGuidanceEdge& g, const DbRoutingEdge& e,
                                           const std::vector<ExtensionImage>& chain, size_t& k)
{
    if (g.m_laneInfo.isNull())
        return;
    RoutingRecordCache::Use records;
    const DbLaneInfo& lanes = records->LanesOrEmpty(g.m_laneInfo);
    if (k >= chain.size() || chain[k].type != kLaneConnectivity) {
        Mismatch("Lanes: Type");
        return;
    }
    const LaneImage& x = chain[k++].lanes;
    GUIDANCE_VERIFY(x.maskAB == lanes.m_laneMaskAB, "Lanes: mask AB");
    GUIDANCE_VERIFY(x.maskBA == lanes.m_laneMaskBA, "Lanes: mask BA");
    GUIDANCE_VERIFY(x.connections.size() == lanes.m_connections.size(), "Lanes: number of connections");
    for (size_t j = 0; j < lanes.m_connections.size() && j < x.connections.size(); ++j) {
        const DbLaneConnection& lc = lanes.m_connections[j];
        const LaneConnectionImage& xc = x.connections[j];
        GUIDANCE_VERIFY(xc.atNodeB == (lc.m_targetNode == e.m_nodeB), "Lanes: direction");
        const DbRoutingNode& node = records->NodeOrEmpty(lc.m_targetNode);
        const int pos = node.FirstIndexOf(lc.m_successor);
        // Repeats the choice of BuildChain: a successor listed by the node must be stored by its
        // position, any other through the far list. The index is tested against that list before
        // it is used.
        bool successorOk;
        if (pos >= 0)
            successorOk = !xc.far && xc.successor == pos;
        else
            successorOk = xc.far && xc.successor < x.farSuccessors.size() &&
                          x.farSuccessors[xc.successor] == RoutingClusterConverter::GetEdgeID(lc.m_successor);
        GUIDANCE_VERIFY(successorOk, "Lanes: successor");
        GUIDANCE_VERIFY(xc.fromLane == lc.m_fromLane, "Lanes: from lane");
        GUIDANCE_VERIFY(xc.toLane == lc.m_toLane, "Lanes: to lane");
    }
}

// True only if the bytes decode and nothing differs. Apart from a record that cannot be decoded or
// has an unusable unit, checking goes on after a difference, so the log shows them all.
bool GuidanceClusterConverter::Verify(const DbRoutingCluster& c, const uint8_t* buffer, size_t length)
{
    // Mismatch only ever clears this flag, so it is set anew for each record. It belongs to the
    // object, so one converter can run one Verify at a time.
    m_verifyOk = true;
    RoutingRecordCache::Use records;
    // Kept by the thread: the decoder reads into the memory of the last record's image.
    thread_local GuidanceClusterImage image;
    thread_local std::vector<SubEdgePlan> plans;
    thread_local std::vector<DbCoord> shape;
    std::string error;
    if (!DecodeGuidanceCluster(buffer, length, image, error)) {
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Guidance cluster %s does not read back: %s!",
                                 RoutingClusterConverter::Describe(c).c_str(), error.c_str());
        Mismatch("record structure");
        return false;
    }
    const int32_t left = c.m_rect.lowX(), bottom = c.m_rect.lowY(), right = c.m_rect.highX(), top = c.m_rect.highY();
    Grid grid;
    // Takes the unit from the record, as every stored offset was made with it, and derives the
    // origins again to compare them.
    if (!MakeGrid(left, bottom, right, top, image.unit, grid)) {
        Mismatch("grid unit");
        return false;
    }
    GUIDANCE_VERIFY(image.left == grid.originX, "Left");
    GUIDANCE_VERIFY(image.bottom == grid.originY, "Bottom");
    GUIDANCE_VERIFY(image.right == right, "Right");
    GUIDANCE_VERIFY(image.top == top, "Top");
    GUIDANCE_VERIFY(image.nodes.size() == c.m_routingNodes.size(), "number of nodes");
    GUIDANCE_VERIFY(image.edges.size() == c.m_routingEdges.size(), "number of edges");
    GUIDANCE_VERIFY(image.driveLeft == c.m_drivingSideLeft, "driving side");
    for (size_t i = 0; i < image.nodes.size() && i < c.m_routingNodes.size(); ++i) {
        const DbRoutingNode& n = records->NodeOrEmpty(c.m_routingNodes[i]);
        GUIDANCE_VERIFY(image.nodes[i].manoeuvre == n.m_manoeuvre, "node: manouevre");
        const bool inside = n.m_coord.m_x >= grid.originX && n.m_coord.m_x <= right && n.m_coord.m_y >= grid.originY &&
                            n.m_coord.m_y <= top;
        if (!inside)
            continue;
        GUIDANCE_VERIFY(image.nodes[i].x == GridOffset(n.m_coord.m_x, grid.originX, grid.unit), "node: x-offset");
        GUIDANCE_VERIFY(image.nodes[i].y == GridOffset(n.m_coord.m_y, grid.originY, grid.unit), "node: y-offset");
    }
    uint32_t total = 0;
    for (size_t i = 0; i < image.edges.size() && i < c.m_routingEdges.size(); ++i) {
        const DbRoutingEdge& e = records->EdgeOrEmpty(c.m_routingEdges[i]);
        const EdgeImage& x = image.edges[i];
        GUIDANCE_VERIFY(x.uTurn == e.m_uTurnPossible, "Edge: U-Turn");
        ONB_ASSERT(x.clone == !e.m_cloneOf.isNull());
        // Tested when either side speaks of a clone, so a missing link and an invented one are
        // both found.
        if (x.clone || !e.m_cloneOf.isNull())
            GUIDANCE_VERIFY(x.clone && x.cloneOf == RoutingClusterConverter::GetEdgeID(e.m_cloneOf),
                            "Edge: Cloned Edge ID");
        const DbRoutingNode& nodeA = records->NodeOrEmpty(e.m_nodeA);
        const DbRoutingNode& nodeB = records->NodeOrEmpty(e.m_nodeB);
        size_t walked = 0;
        for (size_t gi = 0; gi < e.m_guidanceEdges.size(); ++gi) {
            const DbGuidanceEdge& g = records->GuidanceOrEmpty(e.m_guidanceEdges[gi]);
            if (gi == 0)
                GUIDANCE_VERIFY(x.drawingCategory == g.m_drawingCategory, "Edge: drawing cat");
            shape.assign(g.m_coordList.begin(), g.m_coordList.end());
            // With the same grid and shape this repeats the plan BuildEdge wrote, so each stored
            // sub-edge has its counterpart at the same place.
            PlanSubEdges(shape, grid, false, plans);
            for (const SubEdgePlan& p : plans) {
                // Keeps counting past the stored sub-edges, so the comparison after the loop sees
                // the number expected.
                if (walked >= x.subEdges.size()) {
                    ++walked;
                    continue;
                }
                const SubEdgeImage& s = x.subEdges[walked++];
                GUIDANCE_VERIFY(!s.reverse, "SubEdge: reverse");
                GUIDANCE_VERIFY(s.roadClass == g.m_roadClass, "SubEdge: road class");
                GUIDANCE_VERIFY(s.laneCategory == g.m_laneCategory, "SubEdge: lane category");
                GUIDANCE_VERIFY(s.intersectionInternal == g.m_intersectionInternal, "SubEdge: intersection internal");
                GUIDANCE_VERIFY(s.pluralJunction == g.m_pluralJunction, "SubEdge: plural junction");
                GUIDANCE_VERIFY(s.fullyDigitized == g.m_fullyDigitized, "SubEdge: fully digitized");
                GUIDANCE_VERIFY(s.ramp == g.m_ramp, "SubEdge: ramp");
                GUIDANCE_VERIFY(s.roundabout == g.m_roundabout, "SubEdge: roundabout");
                GUIDANCE_VERIFY(s.urban == g.m_urban, "SubEdge: urban");
                GUIDANCE_VERIFY(s.paved == g.m_paved, "SubEdge: paved");
                for (size_t k = 0; k < s.ips.size() && k < p.ips.size(); ++k) {
                    GUIDANCE_VERIFY(s.ips[k].first == p.ips[k].first, "SubEdge: IP x-offset");
                    GUIDANCE_VERIFY(s.ips[k].second == p.ips[k].second, "SubEdge: IP y-offset");
                }
                GUIDANCE_VERIFY(s.ips.size() == p.ips.size(), "SubEdge: num IPs");
                // An omitted point carries no offset, so the node itself must match the planned
                // point exactly; otherwise the stored offsets are compared.
                if (s.startOmitted) {
                    GUIDANCE_VERIFY(nodeA.m_coord == p.start, "Edge: node is start point");
                } else {
                    GUIDANCE_VERIFY(s.startX == GridOffset(p.start.m_x, grid.originX, grid.unit),
                                    "Edge: start x-offset");
                    GUIDANCE_VERIFY(s.startY == GridOffset(p.start.m_y, grid.originY, grid.unit),
                                    "Edge: start y-offset");
                }
                if (s.endOmitted) {
                    GUIDANCE_VERIFY(nodeB.m_coord == p.end, "Edge: node is end point");
                } else {
                    GUIDANCE_VERIFY(s.endX == GridOffset(p.end.m_x, grid.originX, grid.unit), "Edge: end x-offset");
                    GUIDANCE_VERIFY(s.endY == GridOffset(p.end.m_y, grid.originY, grid.unit), "Edge: end y-offset");
                }
                // Starts anew for each sub-edge, since each carries the full chain of its guidance
                // edge.
                size_t k = 0;
                VerifySpeedLimits(g, s.chain, k);
                VerifyLanes(g, e, s.chain, k);
                // Anything beyond the expected extensions is a difference too.
                GUIDANCE_VERIFY(k == s.chain.size(), "Edge: number of extensions");
            }
        }
        // Both the stored count and the number of sub-edges decoded must match the plan.
        GUIDANCE_VERIFY(x.subEdgeCount == walked && x.subEdges.size() == walked, "Edge: num sub edges");
        total += uint32_t(walked);
    }
    GUIDANCE_VERIFY(image.subEdgeTotal == total, "number of sub-edges");
    return m_verifyOk;
}
