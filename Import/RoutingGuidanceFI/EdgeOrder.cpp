/*
 * Checks at candidate nodes whether the edges leave in the same cyclic order in the stored,
 * grid-snapped shapes as in the GDF line features, and edits guidance edge shapes where they do
 * not. For one node, Run fills m_gdf (bearings in radians) and m_device (angles in degrees), both
 * sorted by angle. CompareOrders matches the two lists and leaves its findings in members, which
 * Correct then reads to move a shape point or, failing that, to insert one. Both lists must hold
 * the same edges, so Run drops a node when either angle of a usable edge cannot be formed.
 */
#include "Import/RoutingGuidanceFI/EdgeOrder.h"

#include <cmath>
#include <cstdlib>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbColumnScan.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbQuery.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/XLogger.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Needed wherever the two orders meet: m_gdf keeps its angles in radians, m_device in degrees.
double Degrees(double radians)
{
    return radians * 180.0 / kPi;
}
int Sign(int64_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The caller passes its own __LINE__, since taken in here it would name this function for every
// failure.
void Check(bool condition, int line)
{
    if (!condition)
        AssertionFailed(__FILE__, line);
}

// Latitude of a Mercator ordinate.
double Latitude(int32_t y)
{
    // The result is in radians, positive north of the equator; y = 0 gives 0, because atan(exp(0))
    // is pi/4.
    return 2.0 * (std::atan(std::exp(double(y) / 6371000.0)) - kPi / 4);
}

} // namespace

// ---------------------------------------------------------------------------------------------
int64_t EdgeOrder::Grid::Cell(int32_t v, int32_t origin) const
{
    // The difference is taken in 64 bits, as two far apart 32-bit ordinates could overflow. Halves
    // round away from zero on both sides of the origin: with step 10 and origin 100, 125 gives 2.5
    // and cell 3, while 75 gives -2.5 and cell -3.
    const double q = double(int64_t(v) - origin) / double(step);
    return int64_t(q < 0 ? std::ceil(q - 0.5) : std::floor(q + 0.5));
}

// Moves a coordinate to the nearest grid line: with step 10 and origin 100, 125 becomes 130. Two
// points count as the same place on the grid when both of their snapped ordinates agree.
int32_t EdgeOrder::Grid::Snap(int32_t v, int32_t origin) const
{
    return int32_t(origin + Cell(v, origin) * step);
}

// The grid belongs to the edge's cluster, so edges of different clusters at one node may be
// snapped to different grids. False when the edge or its cluster cannot be loaded or the step is
// not positive; the step is divided by below.
bool EdgeOrder::GridOf(const dbReference<DbRoutingEdge>& edgeRef, Grid& g) const
{
    DbRoutingEdge e;
    DbRoutingCluster c;
    if (!load(edgeRef, e))
        return false;
    const oid_t id = edgeRef.getOid();
    // A nonzero entry in m_edgeClusters takes precedence over the cluster stored with the edge,
    // which matters while the clusterer's assignments are still deferred. Zero or an id past the
    // end keeps the stored one.
    if (m_edgeClusters != nullptr && id < m_edgeClusters->size() && (*m_edgeClusters)[id] != 0)
        e.m_cluster = dbReference<DbRoutingCluster>((*m_edgeClusters)[id]);
    if (!load(e.m_cluster, c))
        return false;
    const int64_t bottom = c.m_rect.lowY(), top = c.m_rect.highY();
    // The step is kGridMetres converted at the middle ordinate of the cluster, because the length
    // of a metre in Mercator units changes with latitude.
    g.step = MercatorPosition::MetresToMercator(double(bottom + (top - bottom + 1) / 2), uint32_t(kGridMetres));
    if (g.step <= 0)
        return false;
    // Rounds down to a multiple of the step. Integer division truncates towards zero, so negative
    // values need their own branch: with step 10, 17 gives 10 and -7 gives -((7 + 9) / 10) * 10 =
    // -10.
    auto down = [&](int64_t v) { return int32_t((v >= 0 ? v / g.step : -((-v + g.step - 1) / g.step)) * g.step); };
    g.originX = down(c.m_rect.lowX());
    g.originY = down(bottom);
    return true;
}

// Picks the guidance edge that touches the node: the first one when the edge is left forwards, the
// last one otherwise. On success the shape has at least two points, which the index arithmetic of
// MoveShapePoint and InsertShapePoint relies on.
bool EdgeOrder::LoadShape(const DirectedRoutingEdge& d, bool forward, Grid& grid, dbReference<DbGuidanceEdge>& ref,
                          DbGuidanceEdge& g) const
{
    DbRoutingEdge e;
    if (!load(d.GetEdge(), e) || e.m_guidanceEdges.empty() || !GridOf(d.GetEdge(), grid))
        return false;
    ref = forward ? e.m_guidanceEdges.front() : e.m_guidanceEdges.back();
    return load(ref, g) && g.m_coordList.size() >= 2;
}

// Builds the root from its highest bit down, keeping a bit when the square still fits, and so
// rounds down. For 30 it keeps 4 (16), rejects 6 (36) and keeps 5 (25). The result is at most
// 65535.
uint32_t EdgeOrder::IntegerSqrt(uint32_t v)
{
    uint32_t root = 0;
    for (int bit = 15; bit >= 0; --bit) {
        const uint32_t trial = root | (1u << bit);
        if (uint64_t(trial) * trial <= v)
            root = trial;
    }
    return root;
}

// Keeps the list ascending by angle; an entry equal to others goes behind them. The returned
// position is valid only until the next change of the list, and MoveShapePoint uses it to take a
// trial entry out again.
size_t EdgeOrder::Insert(std::vector<DirectedRoutingEdgeAngle>& order, const DirectedRoutingEdgeAngle& entry)
{
    size_t pos = 0;
    while (pos < order.size() && order[pos].angle <= entry.angle)
        ++pos;
    order.insert(order.begin() + long(pos), entry);
    return pos;
}

// Looks up by edge and direction together, so an edge that both starts and ends at the node has
// two distinct entries. Returns -1 when there is none.
int EdgeOrder::FindGdf(const DirectedRoutingEdge& edge) const
{
    for (size_t i = 0; i < m_gdf.size(); ++i)
        if (m_gdf[i].edge == edge)
            return int(i);
    return -1;
}

int EdgeOrder::FindDevice(const DirectedRoutingEdge& edge) const
{
    for (size_t i = 0; i < m_device.size(); ++i)
        if (m_device[i].edge == edge)
            return int(i);
    return -1;
}

void EdgeOrder::ClearOrders()
{
    m_gdf.clear();
    m_device.clear();
}

// ---------------------------------------------------------------------------------------------
bool EdgeOrder::HasCloseOctants(const DbRoutingNode& node, const dbReference<DbRoutingNode>& ref) const
{
    if (node.m_meetingEdges.size() < 3)
        return false;
    std::vector<int> octants;
    for (const auto& m : node.m_meetingEdges) {
        DbRoutingEdge e;
        load(m, e);
        octants.push_back(e.m_nodeA == ref ? e.m_octantA : e.m_octantB);
    }
    return AnyClose(octants);
}

// Octants form a ring, so a difference of 7 also means neighbours: 0 and 7 are as close as 3 and
// 4. Only such edges can be near enough in angle to be worth the exact comparison.
bool EdgeOrder::AnyClose(const std::vector<int>& octants)
{
    for (size_t i = 0; i < octants.size(); ++i)
        for (size_t j = i + 1; j < octants.size(); ++j) {
            const int d = std::abs(octants[i] - octants[j]);
            if (d == 0 || d == 1 || d == 7)
                return true;
        }
    return false;
}

// Clones are refused, as are edges without guidance edges or with one that has no line feature to
// compare against. Run merely leaves such an edge out of both lists and still checks the rest of
// the node.
bool EdgeOrder::IsEdgeUsable(const dbReference<DbRoutingEdge>& ref)
{
    DbRoutingEdge e;
    if (!load(ref, e) || !e.m_cloneOf.isNull() || e.m_guidanceEdges.empty())
        return false;
    for (const auto& gr : e.m_guidanceEdges) {
        DbGuidanceEdge g;
        if (!load(gr, g) || g.m_lineFeatureList.empty())
            return false;
    }
    return true;
}

// Enters the bearing at which the original line feature leaves the node. False means nothing was
// added to m_gdf.
bool EdgeOrder::AddGdfAngle(const DirectedRoutingEdge& d)
{
    DbRoutingEdge e;
    if (!load(d.GetEdge(), e) || e.m_guidanceEdges.empty())
        return false;
    const bool forward = d.IsForward() != 0;
    DbGuidanceEdge g;
    if (!load(forward ? e.m_guidanceEdges.front() : e.m_guidanceEdges.back(), g) || g.m_lineFeatureList.empty())
        return false;
    const DbLineFeatureRef& lf = forward ? g.m_lineFeatureList.front() : g.m_lineFeatureList.back();
    dbCursor<DbLineFeature> cursor;
    if (cursor.select(dbQuery("m_combinedLineFeatureId=", lf.m_combinedID)) == 0)
        return false;
    const dbArray<DbXYZ>& pts = cursor->m_coordList;
    if (pts.size() < 2)
        return false;
    // The node lies at the end of the line feature when exactly one of the two directions is
    // reversed: the edge left backwards on a feature that runs from A to B, or left forwards on
    // one that runs the other way.
    const bool fromEnd = (forward && !lf.m_fromToEqualsAB) || (!forward && lf.m_fromToEqualsAB);
    const size_t n = pts.size();
    DbXYZ p0 = fromEnd ? pts[n - 1] : pts[0];
    DbXYZ p1 = fromEnd ? pts[n - 2] : pts[1];
    // A doubled first point has no direction, so the third point stands in when there is one. If
    // the points still coincide, the check below reports it.
    if (p0 == p1 && n > 2)
        p1 = fromEnd ? pts[n - 3] : pts[2];
    const double dx = double(p1.m_x) - p0.m_x, dy = double(p1.m_y) - p0.m_y;
    Check(dx != 0 || dy != 0, __LINE__);
    // Turns the counter-clockwise angle from east into a clockwise bearing from north. The
    // north-west quadrant would come out negative, so it starts one full turn higher: dx = -1, dy
    // = 1 gives 450 - 135 = 315 degrees, and dx = -1, dy = -1 gives 90 + 135 = 225.
    const double base = (dx < 0 && dy >= 0) ? 5 * kPi / 2 : kPi / 2;
    double bearing = base - std::atan2(dy, dx);
    if (bearing < 0)
        bearing += 2 * kPi;
    DirectedRoutingEdgeAngle entry;
    entry.edge = d;
    entry.angle = bearing;
    entry.secondX = p1.m_x;
    entry.secondY = p1.m_y;
    entry.firstX = p0.m_x;
    entry.firstY = p0.m_y;
    Insert(m_gdf, entry);
    return true;
}

// Enters the angle at which the edge leaves the node once its shape is snapped to the cluster's
// grid. Returns the position in m_device, or -1 with nothing added.
int EdgeOrder::AddDeviceAngle(const DirectedRoutingEdge& d)
{
    DbRoutingEdge e;
    Grid grid;
    if (!load(d.GetEdge(), e) || e.m_guidanceEdges.empty() || !GridOf(d.GetEdge(), grid))
        return -1;
    const bool forward = d.IsForward() != 0;
    DbGuidanceEdge g;
    if (!load(forward ? e.m_guidanceEdges.front() : e.m_guidanceEdges.back(), g) || g.m_coordList.size() < 2)
        return -1;
    const dbArray<DbCoord>& pts = g.m_coordList;
    const long n = long(pts.size());
    const long first = forward ? 0 : n - 1, stepIndex = forward ? 1 : -1;
    const int32_t x0 = grid.Snap(pts[size_t(first)].m_x, grid.originX);
    const int32_t y0 = grid.Snap(pts[size_t(first)].m_y, grid.originY);
    long i = first + stepIndex;
    // Walks away from the node to the first point in another grid cell, because points in the
    // node's own cell give no direction after snapping. An edge whose touching guidance edge lies
    // wholly in one cell has no angle, and Run then skips the node.
    for (;;) {
        if (i < 0 || i >= n) {
            XLogger::Instance()->Log(XLOG_DETAIL, "IgnoreNode,start and end point of edge are identical.");
            return -1;
        }
        const DbCoord& p = pts[size_t(i)];
        const bool sameCell = grid.Snap(p.m_x, grid.originX) == x0 && grid.Snap(p.m_y, grid.originY) == y0;
        if (!sameCell && !(p.m_x == x0 && p.m_y == y0))
            break;
        i += stepIndex;
    }
    const int32_t x1 = grid.Snap(pts[size_t(i)].m_x, grid.originX);
    const int32_t y1 = grid.Snap(pts[size_t(i)].m_y, grid.originY);
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    const uint64_t square = uint64_t(dx * dx + dy * dy);
    DirectedRoutingEdgeAngle entry;
    entry.edge = d;
    // The square is capped at 32 bits before the root is taken, so long first segments all get
    // length 65535. The length is in Mercator units and is used by Correct to choose which edge to
    // move.
    entry.length = IntegerSqrt(square > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(square));
    entry.angle = ComputeAngleDegrees(int32_t(dx), int32_t(dy));
    entry.secondX = x1;
    entry.secondY = y1;
    entry.firstX = x0;
    entry.firstY = y0;
    return int(Insert(m_device, entry));
}

// True when both lists have the same cyclic order and no two neighbouring device angles are too
// close. False has two causes, told apart by m_orderDiffers: another order (1) or a gap that is
// too small (0). In the index members m_count means none. Every call overwrites these members,
// including the trial calls made while correcting.
bool EdgeOrder::CompareOrders()
{
    m_count = uint32_t(m_gdf.size());
    Check(m_device.size() == m_count, __LINE__);
    m_straddleIndex[0] = m_straddleIndex[1] = m_count;
    m_mismatch[0] = m_mismatch[1] = m_count;
    m_orderDiffers = 0;
    // Fewer than three edges have only one cyclic order, so there is nothing to compare.
    if (m_count < 3 || m_device.size() != m_count)
        return true;
    m_rotation = 0;
    // The lists may start at different edges, as north can fall between other neighbours after
    // snapping. For GDF order A, B, C and device order C, A, B the rotation is 1, and device
    // positions 1, 2, 0 then match A, B, C.
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_device[i].edge == m_gdf[0].edge) {
            m_rotation = i;
            break;
        }
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_device[(m_rotation + i) % m_count].edge == m_gdf[i].edge)
            continue;
        // Position 0 agrees by the choice of the rotation, so the search for the first difference
        // starts at 1.
        for (uint32_t k = 1; k < m_count; ++k)
            if (m_device[(k + m_rotation) % m_count].edge != m_gdf[k].edge) {
                m_mismatch[0] = (k + m_rotation) % m_count;
                m_mismatch[1] = k;
                break;
            }
        m_orderDiffers = 1;
        return false;
    }
    // Measures across north too: 359 and 1 differ by 358 but are 2 degrees apart, which the second
    // test catches.
    auto close = [](double a, double b) {
        const double d = std::fabs(a - b);
        return d < kMinimumGap || d > 360 - kMinimumGap;
    };
    // The last and first entries are neighbours on the circle, though not in the list, so this
    // pair needs its own test.
    if (close(m_device[m_count - 1].angle, m_device[0].angle)) {
        m_straddleIndex[0] = 0;
        m_straddleIndex[1] = m_count - 1;
        return false;
    }
    for (uint32_t i = 1; i < m_count; ++i)
        if (close(m_device[i].angle, m_device[i - 1].angle)) {
            m_straddleIndex[0] = i - 1;
            m_straddleIndex[1] = i;
            return false;
        }
    return true;
}

// Counts every attempt, so m_corrections includes the ones that Run later counts as failures.
// Moving a point is tried only when the order differs; a gap that is too small goes straight to
// inserting one.
bool EdgeOrder::Correct()
{
    ++m_corrections;
    if (m_orderDiffers) {
        if (m_straddleIndex[0] == m_count) {
            m_straddleIndex[0] = m_mismatch[0];
            m_straddleIndex[1] = m_mismatch[1];
        }
        const uint32_t a = m_mismatch[0], b = m_mismatch[1];
        if (a < m_device.size() && b < m_device.size()) {
            const uint32_t shorter = m_device[a].length < m_device[b].length ? a : b;
            const double limit = kMoveLengthLimit * std::cos(Latitude(m_device[a].secondY));
            const int g = FindGdf(m_device[shorter].edge);
            if (g >= 0 && double(m_device[shorter].length) < limit &&
                MoveShapePoint(shorter, uint32_t(g), m_device[shorter].edge.IsForward() != 0))
                return true;
        }
    }
    if (CorrectStraddle())
        return true;
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_DETAIL, "EdgeOrder Correction failed.");
    for (size_t i = 0; i < m_gdf.size() && i < m_device.size(); ++i)
        log->Log(XLOG_DETAIL, "Edges %d GDF %d,%f and QVF %d,%f.", int(i), int(m_gdf[i].edge.GetEdge().getOid()),
                 Degrees(m_gdf[i].angle), int(m_device[i].edge.GetEdge().getOid()), m_device[i].angle);
    if (!m_device.empty())
        log->Log(XLOG_DETAIL, "Search on pos x=%d, y=%d.", m_device[0].firstX, m_device[0].firstY);
    return false;
}

// Tries 16 grid positions for the edge's second point and stores the one that makes the orders
// agree with the smallest deviation from the GDF bearing. On failure the entry goes back into
// m_device; on success it stays out, so the list is no longer complete, and Correct must return at
// once.
bool EdgeOrder::MoveShapePoint(uint32_t device, uint32_t gdf, bool forward)
{
    DirectedRoutingEdgeAngle entry = m_device[device];
    m_device.erase(m_device.begin() + long(device));
    const double target = Degrees(m_gdf[gdf].angle);
    Grid grid;
    DbGuidanceEdge g;
    dbReference<DbGuidanceEdge> gref;
    if (!LoadShape(entry.edge, forward, grid, gref, g)) {
        Insert(m_device, entry);
        return false;
    }
    const int64_t gx = grid.Cell(entry.secondX, grid.originX), gy = grid.Cell(entry.secondY, grid.originY);
    const int sx = Sign(int64_t(m_gdf[gdf].secondX) - entry.secondX);
    const int sy = Sign(int64_t(m_gdf[gdf].secondY) - entry.secondY);
    double best = 360;
    int32_t bestX = 0, bestY = 0;
    // The candidates form a block of 4 by 4 cells around the current second point, shifted one
    // cell towards the GDF point. With sx = 1 and sy = 0, c = 6 tries the cell one to the right
    // and one down: 2 + 1 - 2 = 1 and 1 + 0 - 2 = -1.
    for (int c = 0; c < 16; ++c) {
        DirectedRoutingEdgeAngle candidate = entry;
        candidate.secondX = int32_t(grid.originX + (gx + c % 4 + sx - 2) * grid.step);
        candidate.secondY = int32_t(grid.originY + (gy + c / 4 + sy - 2) * grid.step);
        candidate.angle = ComputeAngleDegrees(candidate.secondX - entry.firstX, candidate.secondY - entry.firstY);
        const size_t at = Insert(m_device, candidate);
        if (CompareOrders()) {
            double dev = std::fabs(target - candidate.angle);
            // Takes the short way round: a target of 350 and a candidate of 10 deviate by 20, not
            // 340. No deviation exceeds 180, so 360 can stand for nothing found.
            if (dev > 180)
                dev = 360 - dev;
            if (dev < best && dev > kAcceptance) {
                best = dev;
                bestX = candidate.secondX;
                bestY = candidate.secondY;
            }
        }
        m_device.erase(m_device.begin() + long(at));
    }
    if (best >= 360) {
        Insert(m_device, entry);
        return false;
    }
    // The point next to the node's end of the shape is replaced; the end at the node itself stays
    // where it is.
    const size_t index = forward ? 1 : g.m_coordList.size() - 2;
    g.m_coordList[index] = DbCoord(bestX, bestY);
    update(gref, g);
    return true;
}

// Spreads the two edges named by m_straddleIndex by inserting a shape point near the node in one
// of them, or in both when the first is not enough.
bool EdgeOrder::CorrectStraddle()
{
    const uint32_t i = m_straddleIndex[0], j = m_straddleIndex[1];
    // The zero test must come first, since m_count - 1 is unsigned and would wrap. The comparisons
    // also catch the value m_count, which means that no pair was found.
    if (m_count == 0 || i > m_count - 1 || j > m_count - 1 || i >= m_device.size() || j >= m_device.size()) {
        XLogger::Instance()->Log(XLOG_DETAIL, "Warning, got wrong m_straddleIndex .");
        return false;
    }
    const int gi = FindGdf(m_device[i].edge), gj = FindGdf(m_device[j].edge);
    if (gi < 0 || gj < 0) {
        XLogger::Instance()->Log(XLOG_DETAIL, "Warning, got wrong GDF straddle index .");
        return false;
    }
    // Signed difference from the device angle to the GDF bearing, the short way round; positive
    // means the GDF edge lies clockwise.
    auto deviation = [&](uint32_t device, int g) {
        double d = Degrees(m_gdf[size_t(g)].angle) - m_device[device].angle;
        if (d > 180)
            d -= 360;
        if (d < -180)
            d += 360;
        return d;
    };
    const double di = deviation(i, gi), dj = deviation(j, gj);
    int offI = 0, offJ = 0;
    // The edges are pulled apart towards their GDF bearings. With device angles 90 and 91 and
    // bearings 85 and 100 the deviations are -5 and 9, so the first gets the negative offset and
    // the second the positive one.
    if (di < dj || (di == dj && di > 0)) {
        offI = -kInsertOffset;
        offJ = kInsertOffset;
    } else if (di > dj) {
        offI = kInsertOffset;
        offJ = -kInsertOffset;
    }
    const DirectedRoutingEdge edgeI = m_device[i].edge, edgeJ = m_device[j].edge;
    // The edge that deviates more goes first, the second one on a tie. The other is touched only
    // if the first attempt does not bring the orders into agreement.
    const bool firstIsJ = std::fabs(dj) >= std::fabs(di);
    // The device order changes with every attempt: the second entry is found again by its edge.
    auto attempt = [&](const DirectedRoutingEdge& edge, int g, int offset) {
        const int device = FindDevice(edge);
        return device >= 0 && InsertShapePoint(uint32_t(device), uint32_t(g), edge.IsForward() != 0, offset);
    };
    if (firstIsJ)
        return attempt(edgeJ, gj, offJ) || attempt(edgeI, gi, offI);
    return attempt(edgeI, gi, offI) || attempt(edgeJ, gj, offJ);
}

// Adds a point about two cells from the node in the direction of the device angle plus the offset.
// The point is stored and the entry re-entered whatever the comparison says, so a following
// attempt on the other edge builds on this change.
bool EdgeOrder::InsertShapePoint(uint32_t device, uint32_t gdf, bool forward, int offset)
{
    DirectedRoutingEdgeAngle entry = m_device[device];
    m_device.erase(m_device.begin() + long(device));
    double t = entry.angle + offset;
    if (t > 360)
        t -= 360;
    Grid grid;
    DbGuidanceEdge g;
    dbReference<DbGuidanceEdge> gref;
    if (!LoadShape(entry.edge, forward, grid, gref, g)) {
        Insert(m_device, entry);
        return false;
    }
    const int64_t gx = grid.Cell(entry.firstX, grid.originX), gy = grid.Cell(entry.firstY, grid.originY);
    const int sx = Sign(int64_t(m_gdf[gdf].firstX) - entry.firstX);
    const int sy = Sign(int64_t(m_gdf[gdf].firstY) - entry.firstY);
    struct Sector {
        double from;
        int ox, oy;
    };
    // Each row gives the angle a sector starts at, clockwise from north, and its cell offset. The
    // rows must stay ascending, because the last one not above t wins: 100 passes 76 but not 104
    // and gives (2, 0), due east.
    static const Sector sectors[] = {{15, 1, 2},    {37, 2, 2},    {54, 2, 1},    {76, 2, 0},
                                     {104, 2, -1},  {126, 2, -2},  {143, 1, -2},  {165, 0, -2},
                                     {195, -1, -2}, {217, -2, -2}, {234, -2, -1}, {256, -2, 0},
                                     {284, -2, 1},  {306, -2, 2},  {323, -1, 2},  {345, 0, 2}};
    int ox = 0, oy = 2; // below 15 degrees
    for (const Sector& s : sectors)
        if (t >= s.from) {
            ox = s.ox;
            oy = s.oy;
        }
    entry.secondX = int32_t(grid.originX + (gx + sx + ox) * grid.step);
    entry.secondY = int32_t(grid.originY + (gy + sy + oy) * grid.step);
    entry.angle = ComputeAngleDegrees(entry.secondX - entry.firstX, entry.secondY - entry.firstY);
    Insert(m_device, entry);
    const bool ok = CompareOrders();
    // The new point becomes the neighbour of the node's end: at index 1 going forwards, or just
    // before the last point going backwards.
    const size_t index = forward ? 1 : g.m_coordList.size() - 1;
    g.m_coordList.insert(g.m_coordList.begin() + long(index), DbCoord(entry.secondX, entry.secondY));
    update(gref, g);
    return ok;
}

// ---------------------------------------------------------------------------------------------
std::vector<oid_t> EdgeOrder::FindCandidates()
{
    // The octants of every edge at its two ends, from one scan of the edges: the corrections
    // change guidance edges only.
    std::vector<EdgeEnds> ends;
    {
        ColumnScan edges(DbRoutingEdge::GetDatabase(), DbRoutingEdge::DbTableName(),
                         {"m_nodeA", "m_octantA", "m_octantB"});
        // The table is indexed by edge id, so gaps in the ids keep default entries; it grows if
        // the scan yields an id beyond the expected last one.
        ends.resize(size_t(edges.LastId()) + 1);
        while (edges.Step()) {
            const oid_t id = edges.Id();
            if (id >= ends.size())
                ends.resize(size_t(id) + 1);
            ends[id] = {oid_t(edges.Int(0)), uint8_t(edges.Int(1)), uint8_t(edges.Int(2))};
        }
    }
    const auto endsOf = [&ends](oid_t edge) { return edge < ends.size() ? ends[edge] : EdgeEnds(); };
    // The nodes to check, in table order, from one scan of the nodes' meeting edges.
    std::vector<oid_t> candidates;
    ColumnScan nodes(DbRoutingNode::GetDatabase(), DbRoutingNode::DbTableName(), {"m_meetingEdges"});
    std::vector<int> octants;
    while (nodes.Step()) {
        // The meeting edges are read as raw bytes, four to a reference; a null column counts as no
        // edges.
        const unsigned char* meeting = nodes.Bytes(0);
        if (CloseOctantsAt(nodes.Id(), meeting, meeting == nullptr ? 0 : nodes.Size(0) / 4, endsOf, octants))
            candidates.push_back(nodes.Id());
    }
    return candidates;
}

void EdgeOrder::Run()
{
    // A list of candidates handed in beforehand serves one run only; after that the next run scans
    // the tables itself.
    const std::vector<oid_t> candidates = m_haveCandidates ? std::move(m_candidates) : FindCandidates();
    m_candidates.clear();
    m_haveCandidates = false;
    for (const oid_t id : candidates) {
        const dbReference<DbRoutingNode> ref(id);
        DbRoutingNode node;
        if (!load(ref, node))
            continue;
        // Points to a local of this pass, hence the reset after the loop.
        m_node = &node;
        ClearOrders();
        bool skip = false;
        for (const auto& m : node.m_meetingEdges) {
            DbRoutingEdge e;
            load(m, e);
            const DirectedRoutingEdge d(m, e.m_nodeA == ref ? 1 : 0);
            if (!IsEdgeUsable(m))
                continue;
            // One missing angle drops the whole node: the lists would differ in length, and an
            // order without that edge would prove nothing about the node.
            if (!AddGdfAngle(d) || AddDeviceAngle(d) < 0) {
                skip = true;
                break;
            }
        }
        if (skip)
            continue;
        if (!CompareOrders() && !Correct())
            ++m_failures;
    }
    m_node = nullptr;
    XLogger::Instance()->Log(XLOG_DETAIL, "EdgeOrder made %d corrections, therefrom %d failed.", int(m_corrections),
                             int(m_failures));
}
