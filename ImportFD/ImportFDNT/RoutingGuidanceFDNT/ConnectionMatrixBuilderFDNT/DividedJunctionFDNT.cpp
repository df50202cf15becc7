/*
 * Works out which turns at a junction would cross a divided road. Edges are first collected with
 * AddEdge, then BuildMatrix sorts them by angle and fills the matrix once, and only after that can
 * IsConnectionAllowed answer. Callers use their own edge indexes, which Position translates into
 * sorted places.
 */
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/ConnectionMatrixBuilderFDNT/DividedJunctionFDNT.h"

#include <algorithm>

#include "Tailor/AssertionHandler.h"

namespace {
const char* const kDividedJunctionFDNTSource = "DividedJunctionFDNT";
} // namespace

DividedJunctionFDNT::~DividedJunctionFDNT() = default;

void DividedJunctionFDNT::AddEdge(int index, double angle, bool divided)
{
    m_edges.push_back(Edge{uint32_t(index), angle, divided});
}

void DividedJunctionFDNT::BuildMatrix(bool leftHandTraffic)
{
    if (m_built) {
        AssertionFailed(kDividedJunctionFDNTSource, 24);
        return;
    }
    m_built = true;
    const size_t n = m_edges.size();
    std::stable_sort(m_edges.begin(), m_edges.end(), [](const Edge& a, const Edge& b) { return a.m_angle < b.m_angle; });
    m_matrix.assign(n, std::vector<uint8_t>(n, 1));
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c) {
            // Walks from r towards c, to falling angles in right-hand traffic and rising ones in
            // left-hand, and forbids the turn if a divided edge lies strictly between. With places
            // 0 and 2 of four divided, right-hand 1 to 0 is allowed, but 1 to 3 passes 0 and is
            // forbidden.
            const auto step = [&](size_t k) { return leftHandTraffic ? (k + 1) % n : (k + n - 1) % n; };
            for (size_t k = step(r); k != c && k != r; k = step(k))
                if (m_edges[k].m_divided) {
                    m_matrix[r][c] = 0;
                    break;
                }
        }
}

int DividedJunctionFDNT::Position(unsigned index) const
{
    int found = -1;
    for (size_t i = 0; i < m_edges.size(); ++i)
        if (m_edges[i].m_index == index)
            found = int(i);
    return found;
}

bool DividedJunctionFDNT::IsConnectionAllowed(unsigned fromIndex, unsigned toIndex) const
{
    const int from = Position(fromIndex);
    const int to = Position(toIndex);
    // An unbuilt matrix or unknown edge is reported and counts as allowed, so it forbids nothing.
    if (!m_built || from < 0 || to < 0) {
        AssertionFailed(kDividedJunctionFDNTSource, 55);
        return true;
    }
    return m_matrix[size_t(from)][size_t(to)] != 0;
}
