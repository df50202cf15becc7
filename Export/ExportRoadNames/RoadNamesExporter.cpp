#include "Export/ExportRoadNames/RoadNamesExporter.h"

#include <algorithm>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Export/Common/CompressionSupport.h"
#include "Export/ExportRoutingGuidance/RoutingClusterConverter.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "VyCommon/File.h"
#include "VyCommon/XLogger.h"

using BM = BitMaskAccessor;

namespace {
constexpr uint32_t kLogMain = 0x10000001u;
constexpr uint32_t kLogTiming = 0x10000004u;
constexpr uint32_t kLogError = 0x10000080u;
} // namespace

IntegerCounterMap& HouseNumberDistribution()
{
    static IntegerCounterMap counter;
    return counter;
}

IntegerCounterMap& HouseNumberClusterSizeDistribution()
{
    static IntegerCounterMap counter;
    return counter;
}

RoadNamesExporter::RoadNamesExporter() = default;
RoadNamesExporter::~RoadNamesExporter() = default;

bool RoadNamesExporter::BuildCluster(const DbRoutingCluster& c, std::vector<uint8_t>& out, std::string& reason)
{
    const uint32_t edges = uint32_t(c.m_routingEdges.size());
    if (edges > onbrouting::kMaxElements) {
        reason = "more than 255 routing edges";
        return false;
    }
    for (uint32_t j = 0; j < edges; ++j) {
        DbRoutingEdge e;
        if (!load(c.m_routingEdges[j], e)) {
            reason = "routing edge " + std::to_string(j) + " cannot be read";
            return false;
        }
        if (!e.m_roadName.isNull() || !e.m_houseNumbers.empty()) {
            reason = "routing edge " + std::to_string(j) +
                     " has a road name or house numbers, which this build cannot "
                     "write yet";
            return false;
        }
    }
    const uint32_t records = kHeadSize + 2 * edges;
    const uint32_t house = records + kEmptyRecordSize * edges;
    out.assign(house + 1, 0);
    out[0] = c.m_countryCode;
    BM::SetU16(&out[1], house);
    out[3] = 0;
    out[4] = m_language ? m_language(c.m_countryCode) : 0;
    BM::SetU16(&out[5], 0);
    for (uint32_t j = 0; j < edges; ++j) {
        const uint32_t record = records + kEmptyRecordSize * j;
        BM::SetU16(&out[kHeadSize + 2 * j], record);
        out[record] = 0x00;
        out[record + 1] = 0xFF;
        out[record + 2] = 0x00;
        m_roadNameSizes.Add(int32_t(kEmptyRecordSize));
    }
    out[house] = kHouseNumberEnd;
    HouseNumberClusterSizeDistribution().Add(1);
    ++m_monoLanguage;
    return true;
}

bool RoadNamesExporter::VerifyCluster(const DbRoutingCluster& c, const std::vector<uint8_t>& b, std::string& reason)
{
    const uint32_t edges = uint32_t(c.m_routingEdges.size());
    if (b.size() < kHeadSize + 2 * size_t(edges) + 1) {
        reason = "cluster shorter than its offset table";
        return false;
    }
    if (b[0] != c.m_countryCode) {
        reason = "country code";
        return false;
    }
    if (BM::GetU16(&b[5]) != 0) {
        reason = "smallest-unit references";
        return false;
    }
    for (uint32_t j = 0; j < edges; ++j) {
        const uint32_t record = BM::GetU16(&b[kHeadSize + 2 * j]);
        if (record + kEmptyRecordSize > b.size() || b[record] != 0x00 || b[record + 1] != 0xFF ||
            b[record + 2] != 0x00) {
            reason = "road name of edge " + std::to_string(j);
            return false;
        }
    }
    const uint32_t house = BM::GetU16(&b[1]);
    if (house >= b.size() || b[house] != kHouseNumberEnd) {
        reason = "house-number part";
        return false;
    }
    return true;
}

bool RoadNamesExporter::Run(std::map<uint32_t, QVFSection>& sections, bool compress)
{
    XLogger* log = XLogger::Instance();
    log->Log(kLogMain, "Start RoadNames export...");
    ONB_ASSERT(m_file != nullptr);
    if (m_file == nullptr)
        return false;
    bool ok = true;
    try {
        dbCursor<DbRoutingCluster> cursor;
        std::vector<dbReference<DbRoutingCluster>> selected;
        if (cursor.select() > 0) {
            do {
                if (m_zones.empty() ||
                    std::find(m_zones.begin(), m_zones.end(), uint32_t(cursor->m_exportZone)) != m_zones.end())
                    selected.push_back(cursor.currentRef());
            } while (cursor.next());
        }
        log->Log(kLogMain, "# of routing clusters %i.", int(selected.size()));
        int exported = 0;
        std::vector<uint8_t> bytes;
        std::string reason;
        for (const auto& ref : selected) {
            DbRoutingCluster c;
            load(ref, c);
            const uint32_t key = (uint32_t(c.m_layer) << 21) | uint32_t(c.m_clusterNumber);
            if (!BuildCluster(c, bytes, reason) || !VerifyCluster(c, bytes, reason)) {
                log->Log(kLogError, "ERROR: Road names of routing cluster %s cannot be written: %s!",
                         RoutingClusterConverter::Describe(c).c_str(), reason.c_str());
                ok = false;
                continue;
            }
            uint64_t pos = 0;
            m_file->GetPosition(pos);
            uint32_t stored = 0;
            if (compress) {
                stored = CompressionSupport::LZMACompression::Instance().Compress(bytes.data(), uint32_t(bytes.size()),
                                                                                  m_file);
            } else {
                uint32_t written = 0;
                if (m_file->Write(bytes.data(), uint32_t(bytes.size()), written) == kStreamOk &&
                    written == bytes.size())
                    stored = written;
            }
            ONB_ASSERT(stored != 0);
            if (stored == 0 || stored > QVFSection::kMaxLength) {
                log->Log(kLogError, "ERROR: Road names of routing cluster %s could not be stored!",
                         RoutingClusterConverter::Describe(c).c_str());
                ok = false;
            }
            sections[key] = QVFSection(uint32_t(pos), stored, compress);
            m_totalSize += stored;
            m_clusterSizes.Add(int32_t(stored));
            m_streetsPerCluster.Add(int32_t(c.m_routingEdges.size()));
            if (++exported % 10 == 0)
                log->Log(kLogTiming, "%i clusters exported.", exported);
        }
    } catch (const dbException& ex) {
        log->Log(kLogError, "ERROR: Road names cannot be read: %s", ex.what());
        return false;
    }
    std::string text;
    log->Log(kLogMain, "roadNameSizeDistribution: %s.", m_roadNameSizes.GetDistribution(text, 5).c_str());
    log->Log(kLogMain, "Streets per Clusters distribution: %s.", m_streetsPerCluster.GetDistribution(text, 1).c_str());
    log->Log(kLogMain, "Clusters sizes distribution: %s.", m_clusterSizes.GetDistribution(text, 100).c_str());
    log->Log(kLogMain, "Multi Language Clusters : %d.", int(m_multiLanguage));
    log->Log(kLogMain, "Mono Language Clusters : %d.", int(m_monoLanguage));
    log->Log(kLogMain, "Total Clusters size: %i.", int(m_totalSize));
    log->Log(kLogMain, "houseNumberDistribution: %s.", HouseNumberDistribution().GetDistribution(text, 1).c_str());
    log->Log(kLogMain, "houseNumberClusterSizeDistribution: %s.",
             HouseNumberClusterSizeDistribution().GetDistribution(text, 10).c_str());
    log->Log(kLogMain, "RoadNames export finished.");
    return ok;
}
