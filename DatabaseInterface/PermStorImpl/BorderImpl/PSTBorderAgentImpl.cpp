/*
 * Keeps border points, the crossings between export zones, in the permanent database and hands
 * them out as objects the caller owns. Each agent method runs as one transaction on the shared
 * root: begin, work through the zone and point records, then commit, while a Db2Failure leads to
 * rollback and a log entry. The success flag is cleared on entry and set again only once the store
 * has answered, so LastCallSucceeded() must be read before the next call. Adding first looks for a
 * stored point and creates nodes, edge and names only when none is found.
 */
#include "DatabaseInterface/PermStorImpl/BorderImpl/PSTBorderAgentImpl.h"

#include "DatabaseInterface/PermStorImpl/Db2Objects/Db2Objects.h"
#include "DatabaseInterface/PermStorImpl/PSTIDProvider.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

#include <cstring>

namespace {

void LogFailure(const Db2Failure& failure)
{
    XLogger::Instance()->Log(0x10000080, "ERROR: Permanent DB: %s", failure.what());
}

// A zone met for the first time gets the cluster range of the ID provider. The range's last
// cluster is first + size - 1: the first number of the next zone is never used.
Db2ExportZone ZoneFor(Db2Root* root, PSTIDProvider* provider, uint32_t zone)
{
    // A known zone keeps its stored range; the provider is asked only for new ones.
    if (auto found = root->FindExportZone(zone))
        return *found;
    uint32_t first = provider->GetBaseOffset(zone);
    uint32_t size = provider->GetRangeSize(zone);
    if (size == 0)
        AssertionFailed("Db2ExportZone", 63); // the zone has no cluster of its own
    // With first 100 and size 50 the last cluster is 149. The sum is made in 64 bits so that a
    // range near the top of uint32_t does not wrap. Size 0 gives a last cluster below the first,
    // an empty range.
    return root->GetOrCreateExportZone(zone, first, int64_t(first) + int64_t(size) - 1);
}

} // namespace

// Frees with delete[] what AddName allocated with new[]. Anything put into m_names directly must
// be allocated the same way.
PSTBorderNode::~PSTBorderNode()
{
    for (int i = 0; i < m_names.GetSize(); ++i)
        delete[] m_names[i];
}

void PSTBorderNode::AddName(const char* text)
{
    // Null is stored as an empty string, so the list still gains an entry and later names keep
    // their positions.
    const char* from = text ? text : "";
    size_t n = std::strlen(from);
    char* copy = new char[n + 1];
    std::memcpy(copy, from, n + 1);
    m_names.Add(copy);
}

void PSTBorderAgentImpl::GetBorderPoints(const VyArray<uint32_t>& zones, VyArray<PSTBorderPoint*>& result)
{
    m_lastCallSucceeded = false;
    if (!m_root) {
        AssertionFailed("PSTBorderAgentImpl", 99);
        return;
    }
    // Points gather here and not in result, so a failure midway leaves the caller's list as it
    // was.
    VyArray<PSTBorderPoint*> found;
    try {
        m_root->BeginRead();
        BorderPoints points(found);
        for (int i = 0; i < zones.GetSize(); ++i) {
            auto zone = m_root->FindExportZone(zones[i]);
            // A zone never stored has no points; reading does not create it.
            if (!zone)
                continue;
            for (int64_t id : zone->GetBorderPointIds()) {
                auto point = Db2BorderPoint::Load(m_root, id);
                // A zone that lists an absent point makes the whole call fail instead of giving a
                // partial answer.
                if (!point)
                    throw Db2Failure("border point " + std::to_string(id) + " is missing");
                // A crossing is listed under both of its zones, so asking for both meets it twice;
                // the key lets only the first through.
                if (points.Add(point->GetKey()))
                    points.m_result.Add(point->CreatePSTBorderPoint(m_root));
            }
        }
        m_root->Commit();
    } catch (const Db2Failure& failure) {
        m_root->Rollback();
        LogFailure(failure);
        for (int i = 0; i < found.GetSize(); ++i)
            delete found[i];
        return;
    }
    // Handed out only when the whole read succeeded.
    for (int i = 0; i < found.GetSize(); ++i)
        result.Add(found[i]);
    m_lastCallSucceeded = true;
}

PSTBorderPoint* PSTBorderAgentImpl::AddBorderPoint(int32_t x, int32_t xTolerance, int32_t y, int32_t yTolerance,
                                                   int32_t level, uint32_t zone1, uint32_t zone2,
                                                   const VyArray<const char*>& names1,
                                                   const VyArray<const char*>& names2, const char* source)
{
    m_lastCallSucceeded = false;
    if (!m_root)
        AssertionFailed("PSTBorderAgentImpl", 127);
    if (!m_idProvider)
        AssertionFailed("PSTBorderAgentImpl", 128);
    // Both missing parts are reported separately above before the call gives up.
    if (!m_root || !m_idProvider)
        return nullptr;
    try {
        m_root->BeginWrite();
        Db2ExportZone first = ZoneFor(m_root, m_idProvider, zone1);
        Db2ExportZone secondZone = zone2 == zone1 ? first : ZoneFor(m_root, m_idProvider, zone2);
        // One crossing inside a single zone numbers both nodes from the same counters.
        Db2ExportZone& second = zone2 == zone1 ? first : secondZone;

        // Identifier 0 means nothing was found. Only zone1 is searched for a point to reuse, and a
        // hit is returned as stored: the names and source passed in are not applied to it.
        if (int64_t id = first.FindBorderPoint(x, xTolerance, y, yTolerance, level)) {
            auto point = Db2BorderPoint::Load(m_root, id);
            if (!point)
                throw Db2Failure("border point " + std::to_string(id) + " is missing");
            PSTBorderPoint* result = point->CreatePSTBorderPoint(m_root);
            // The result is a plain pointer, so it is deleted here if the commit fails; rethrowing
            // lets the outer handler roll back and log.
            try {
                m_root->Commit();
            } catch (...) {
                delete result;
                throw;
            }
            m_lastCallSucceeded = true;
            return result;
        }
        // The point should be in both zones or in neither; finding it only in the second is
        // reported.
        if (zone2 != zone1 && second.FindBorderPoint(x, xTolerance, y, yTolerance, level))
            AssertionFailed("PSTBorderAgentImpl", 155);

        // The numbers are drawn before the point is built because the point refers to both nodes
        // and the edge. With equal zones, second is first, so the two nodes still get successive
        // numbers from one counter set.
        Db2BorderNode node1 = first.CreateBorderNode();
        Db2BorderNode node2 = second.CreateBorderNode();
        Db2BorderEdge edge = first.CreateBorderEdge();
        int64_t n1 = Db2StringArray::Create(m_root, names1);
        int64_t n2 = Db2StringArray::Create(m_root, names2);
        Db2BorderPoint point =
            Db2BorderPoint::Create(m_root, x, y, level, node1, node2, edge, n1, n2, source ? source : "");

        // The searches around each insertion check that the crossing was absent before and can be
        // found afterwards with the same tolerances.
        if (first.FindBorderPoint(x, xTolerance, y, yTolerance, level))
            AssertionFailed("PSTBorderAgentImpl", 178);
        first.AddBorderPoint(point);
        if (!first.FindBorderPoint(x, xTolerance, y, yTolerance, level))
            AssertionFailed("PSTBorderAgentImpl", 180);
        // With a single zone the point is already listed, and a second insertion would duplicate
        // it.
        if (zone2 != zone1) {
            if (second.FindBorderPoint(x, xTolerance, y, yTolerance, level))
                AssertionFailed("PSTBorderAgentImpl", 181);
            second.AddBorderPoint(point);
            if (!second.FindBorderPoint(x, xTolerance, y, yTolerance, level))
                AssertionFailed("PSTBorderAgentImpl", 183);
        }
        PSTBorderPoint* result = point.CreatePSTBorderPoint(m_root);
        try {
            m_root->Commit();
        } catch (...) {
            delete result;
            throw;
        }
        m_lastCallSucceeded = true;
        return result;
    } catch (const Db2Failure& failure) {
        m_root->Rollback();
        LogFailure(failure);
        return nullptr;
    }
}

void PSTBorderAgentImpl::UpdateBorderPoint(int32_t x, int32_t y, int32_t level, uint32_t zone1, uint32_t zone2,
                                           const VyArray<const char*>& names1, const VyArray<const char*>& names2,
                                           uint32_t /*unused*/)
{
    m_lastCallSucceeded = false;
    if (!m_root) {
        AssertionFailed("PSTBorderAgentImpl", 198);
        return;
    }
    try {
        m_root->BeginWrite();
        auto first = m_root->FindExportZone(zone1);
        if (!first)
            AssertionFailed("PSTBorderAgentImpl", 208);
        auto second = m_root->FindExportZone(zone2);
        if (!second)
            AssertionFailed("PSTBorderAgentImpl", 211);
        // Unlike adding, updating does not create zones.
        if (!first || !second) {
            // Reported; the store itself answered.
            m_root->Rollback();
            m_lastCallSucceeded = true;
            return;
        }
        int64_t id = first->RekeyBorderPoint(x, y, level);
        // No point to move at this position, so there is nothing to update; this counts as
        // success.
        if (id == 0) {
            m_root->Commit();
            m_lastCallSucceeded = true;
            return;
        }
        // Both zones keep their own key for the point, so both must move to the new level; with
        // equal zones the first call has done it.
        if (zone2 != zone1)
            second->RekeyBorderPoint(x, y, level);
        auto point = Db2BorderPoint::Load(m_root, id);
        if (!point)
            throw Db2Failure("border point " + std::to_string(id) + " is missing");
        if (point->m_positions.size() != 1)
            AssertionFailed("PSTBorderAgentImpl", 221);
        // The size check above only reports, so emptiness is tested again before element 0 is
        // read.
        if (!point->m_positions.empty()) {
            if (point->m_positions[0].m_x != x)
                AssertionFailed("PSTBorderAgentImpl", 223);
            if (point->m_positions[0].m_y != y)
                AssertionFailed("PSTBorderAgentImpl", 224);
        }
        point->SetLevel(m_root, level);
        // New name lists are created first, then the point is switched to them in the same
        // transaction, so a failure leaves the old names in place.
        int64_t n1 = Db2StringArray::Create(m_root, names1);
        int64_t n2 = Db2StringArray::Create(m_root, names2);
        point->SetNames(m_root, n1, n2);
        m_root->Commit();
        m_lastCallSucceeded = true;
    } catch (const Db2Failure& failure) {
        // The flag was cleared on entry and stays false, which is how the caller learns of the
        // failure, as this method returns nothing.
        m_root->Rollback();
        LogFailure(failure);
    }
}
