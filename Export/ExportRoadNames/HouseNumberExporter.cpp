/*
 * Packs the house-number ranges of a cluster's routing edges into one byte part and reads them
 * back. The constructor takes the edges in order, writes each edge's records into a scratch
 * buffer, compares that buffer with the ranges and only then appends it to the part. An edge
 * without ranges writes nothing and just raises the step carried by the next edge's first record.
 * Writer and check share the same helpers for the stored values, so a clamped number still
 * compares equal. The first failure sets the reason and stops before the end byte.
 */
#include "Export/ExportRoadNames/HouseNumberExporter.h"

#include <algorithm>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBRecordUtilities.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/XLogger.h"

using BM = BitMaskAccessor;

namespace {

constexpr uint8_t kShort = 0x01, kLeft = 0x02, kMixed = 0x04, kAscending = 0x08;
constexpr uint32_t kExtendedStep = 14;
constexpr uint32_t kEndCode = 15;

// Widens to 64 bits before subtracting, so numbers at opposite ends of their type cannot overflow.
uint64_t Difference(const DbHouseNumberRange& r)
{
    const int64_t d = int64_t(r.m_lastNumber) - int64_t(r.m_firstNumber);
    return uint64_t(d < 0 ? -d : d);
}

uint32_t StoredFirst(const DbHouseNumberRange& r)
{
    return std::min<uint32_t>(uint32_t(r.m_firstNumber), HouseNumberExporter::kMaxTwentyBits);
}

uint32_t StoredSteps(const DbHouseNumberRange& r)
{
    return std::min<uint32_t>(HouseNumberExporter::StepCount(r), HouseNumberExporter::kMaxTwentyBits);
}

std::string RangeName(const HouseNumberExporter::EdgeRanges& e, size_t i)
{
    return "routing edge oid " + std::to_string(e.edgeId) + ", house-number range " + std::to_string(i);
}

} // namespace

// Example: 10 to 21 gives 11 steps when mixed and 11 / 2 = 5 otherwise. Clamping happens later, in
// StoredSteps.
uint32_t HouseNumberExporter::StepCount(const DbHouseNumberRange& r)
{
    const uint64_t d = Difference(r);
    return uint32_t(std::min<uint64_t>(r.m_mixed ? d : d / 2, 0xFFFFFFFFu));
}

// Both limits allow at most 254 steps: a difference of 254 when mixed, 509 / 2 = 254 otherwise.
// Only the first number must fit a byte, so 255 to 763, not mixed, is short with 254 steps.
bool HouseNumberExporter::IsShort(const DbHouseNumberRange& r)
{
    return r.m_firstNumber < 256 && Difference(r) < (r.m_mixed ? 255u : 510u);
}

HouseNumberExporter::EdgeRanges HouseNumberExporter::Usable(const DbRoutingEdge& edge, uint32_t edgeId)
{
    EdgeRanges out;
    out.edgeId = edgeId;
    for (size_t i = 0; i < edge.m_houseNumbers.size(); ++i) {
        const DbHouseNumberRange& r = edge.m_houseNumbers[i];
        // StoredFirst casts to unsigned, which would turn a negative number into a huge one, so
        // such ranges have to go before anything is written.
        if (r.m_firstNumber < 0 || r.m_lastNumber < 0) {
            XLogger::Instance()->Log(XLOG_PROGRESS,
                                     "Warning: House number range %d-%d on Routingedge (oid=%u) left out: negative "
                                     "numbers cannot be stored.",
                                     int(r.m_firstNumber), int(r.m_lastNumber), unsigned(edgeId));
            RunSummary::Instance().LeftOut(RunSummary::kRoadNames, "house-number ranges (negative numbers)", 1);
            continue;
        }
        out.ranges.push_back(r);
    }
    return out;
}

HouseNumberExporter::HouseNumberExporter(const std::vector<EdgeRanges>& edges, std::vector<uint8_t>& part)
{
    part.clear();
    part.reserve(2000);
    // Distance from the last edge with ranges. With ranges on edges 1 and 4 only, the first
    // records get steps 1 and 3: the count starts at 0, and goes back to 1 after each written
    // edge.
    uint32_t pending = 0;
    std::vector<uint8_t> records;
    for (const EdgeRanges& e : edges) {
        if (e.ranges.empty()) {
            ++pending;
            continue;
        }
        if (!WriteEdgeRanges(e, pending, records, &m_counts, m_reason))
            return;
        uint32_t pos = 0;
        if (!CheckEdgeRanges(e, int32_t(pending), records.data(), uint32_t(records.size()), pos, m_reason))
            return;
        part.insert(part.end(), records.begin(), records.end());
        pending = 1;
    }
    part.push_back(kEnd);
    m_counts.partSize = uint32_t(part.size());
}

bool HouseNumberExporter::WriteEdgeRanges(const EdgeRanges& e, uint32_t edgeStep, std::vector<uint8_t>& buffer,
                                          Counts* counts, std::string& reason)
{
    XLogger* log = XLogger::Instance();
    // Ten bytes per range is more than the longest record needs (6 plus 1 for an extended step);
    // the surplus is cut off at the end.
    buffer.assign(10 * e.ranges.size(), 0);
    uint32_t pos = 0;
    for (size_t i = 0; i < e.ranges.size(); ++i) {
        const DbHouseNumberRange& r = e.ranges[i];
        uint8_t* p = &buffer[pos];
        const bool isShort = IsShort(r);
        const uint32_t step = i == 0 ? edgeStep : 0;
        if (step > 255) {
            reason = RangeName(e, i) + ": edge step " + std::to_string(step) + " beyond 8 bits";
            return false;
        }
        // Step 14 itself already needs the extra byte, because code 14 marks its presence. Step 13
        // gives code 13 alone; step 20 gives code 14 and a trailing byte 20.
        const bool extended = step >= kExtendedStep;
        p[0] = uint8_t((isShort ? kShort : 0) | (r.m_leftSide ? kLeft : 0) | (r.m_mixed ? kMixed : 0) |
                       (r.m_firstNumber < r.m_lastNumber ? kAscending : 0) | ((extended ? kExtendedStep : step) << 4));
        if (!r.m_mixed && (Difference(r) & 1) != 0)
            log->Log(XLOG_PROGRESS, "House number with non mixed mode, but odd. id:(%i).", int(e.edgeId));
        const uint32_t first = StoredFirst(r), steps = StoredSteps(r);
        if (first == kMaxTwentyBits || steps == kMaxTwentyBits)
            log->Log(XLOG_PROGRESS, "Housenumber bigger 20 Bit on Routingedge (oid=%d)!!!", int(e.edgeId));
        uint32_t size;
        if (isShort) {
            p[1] = uint8_t(first);
            p[2] = uint8_t(steps);
            size = 3;
        } else {
            // Both values share byte 3. First number 300 (0x12C) with 50 steps (0x32) gives the
            // bytes 2C 01 20 03 00 after the head.
            BM::SetBits24(p + 1, 0, 20, first);
            BM::SetBits24(p + 3, 4, 20, steps);
            size = 6;
        }
        if (extended)
            p[size++] = uint8_t(step);
        if (counts != nullptr)
            ++counts->kinds[(extended ? 1 : 0) + (isShort ? 0 : 2)];
        pos += size;
    }
    buffer.resize(pos);
    return true;
}

bool HouseNumberExporter::CheckEdgeRanges(const EdgeRanges& e, int32_t edgeStep, const uint8_t* bytes, uint32_t size,
                                          uint32_t& pos, std::string& reason)
{
    for (size_t i = 0; i < e.ranges.size(); ++i) {
        const DbHouseNumberRange& r = e.ranges[i];
        auto fail = [&](const char* field) {
            reason = RangeName(e, i) + " does not read back: " + field;
            return false;
        };
        if (pos >= size)
            return fail("no record");
        const uint8_t* p = bytes + pos;
        const uint32_t code = p[0] >> 4;
        if (code == kEndCode)
            return fail("end of the part");
        const bool isShort = (p[0] & kShort) != 0;
        const uint32_t body = isShort ? 3 : 6;
        // The head alone decides the record's length, so the bounds check can run before any byte
        // of the body is read.
        const uint32_t length = body + (code == kExtendedStep ? 1 : 0);
        if (pos + length > size)
            return fail("record passes the end of the part");
        if (isShort != IsShort(r))
            return fail("short form");
        if (((p[0] & kAscending) != 0) != (r.m_firstNumber < r.m_lastNumber))
            return fail("ascending");
        if (((p[0] & kMixed) != 0) != r.m_mixed)
            return fail("mixed");
        if (((p[0] & kLeft) != 0) != r.m_leftSide)
            return fail("left side");
        const uint32_t step = code == kExtendedStep ? p[body] : code;
        // An edge's further ranges must carry step 0; a reader would otherwise count them to a
        // later edge.
        if (i == 0 ? (edgeStep >= 0 && step != uint32_t(edgeStep)) : step != 0)
            return fail("edge step");
        const uint32_t first = isShort ? p[1] : BM::GetBits24(p + 1, 0, 20);
        const uint32_t steps = isShort ? p[2] : BM::GetBits24(p + 3, 4, 20);
        if (first != StoredFirst(r))
            return fail("first number");
        if (steps != StoredSteps(r))
            return fail("step count");
        pos += length;
    }
    return true;
}

bool HouseNumberExporter::VerifyCluster(const std::vector<EdgeRanges>& edges, const std::vector<uint8_t>& cluster,
                                        std::string& reason)
{
    std::vector<uint32_t> table;
    if (!OnBStorageRoadNameCluster::GetHouseNumberRanges(cluster.data(), uint32_t(cluster.size()), table)) {
        reason = "house-number part does not read back";
        return false;
    }
    for (size_t j = 0; j < table.size(); ++j) {
        // Table entries past the last edge count as edges without ranges, so a range read back
        // there is a failure too.
        const bool has = j < edges.size() && !edges[j].ranges.empty();
        if (has != (table[j] != OnBStorageRoadNameCluster::kNoRange)) {
            reason = "house-number part of routing edge " + std::to_string(j) +
                     (has ? ": no ranges read back" : ": ranges read back for an edge without any");
            return false;
        }
        if (!has)
            continue;
        // The table gives positions from the start of the cluster, so the whole cluster is passed
        // as the buffer. The step is left unchecked here, since the table has already tied the
        // position to its edge.
        uint32_t pos = table[j];
        if (!CheckEdgeRanges(edges[j], -1, cluster.data(), uint32_t(cluster.size()), pos, reason)) {
            reason = "routing edge " + std::to_string(j) + ": " + reason;
            return false;
        }
    }
    return true;
}
