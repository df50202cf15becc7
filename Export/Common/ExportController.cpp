/*
 * Turns the cluster database into one map file. Run picks the zones from the export mode and calls
 * CreateQVF, which settles the block switches, writes the header and section table as
 * placeholders, runs index pass 1, writes the blocks in file order, runs index pass 2 and then
 * writes header and table again at offset 0. The steps share m_file, m_header and m_sectionTable;
 * header fields are filled in memory as results become known, so the second write must stay last.
 * The first step that fails makes the remaining ones drop out, and the temporary file is
 * discarded. The start position noted before each block later gives the block sizes of the
 * statistics.
 */
#include "Export/Common/ExportController.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Configuration/AppConfig.h"
#include "Configuration/ExportConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbWorld.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbException.h"
#include "Export/Common/DefaultBlockExporters.h"
#include "Export/Common/TempMapFile.h"
#include "Export/ExportGeocoding/GeocodingExporter.h"
#include "Export/ExportRoadNames/RoadNamesExporter.h"
#include "OnBMapServer/OnBPhysicalStorage/BitMaskAccessor.h"
#include "OnBMapServer/OnBPhysicalStorage/OnBAssert.h"
#include "Platform/Platform.h"
#include "Platform/TargetPath.h"
#include "VyCommon/File.h"
#include "VyCommon/FileSystem.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/TimeDate.h"
#include "VyCommon/XLogger.h"

using namespace QVFFileLayout;

namespace {

// At most kNameFieldSize - 1 bytes are copied into a cleared field, so a longer text is cut and
// the field still ends in a zero byte. The zeroed tail also keeps the file bytes the same from run
// to run.
void CopyName(uint8_t* dest, const std::string& text)
{
    std::memset(dest, 0, kNameFieldSize);
    std::memcpy(dest, text.data(), text.size() < kNameFieldSize - 1 ? text.size() : kNameFieldSize - 1);
}

// Whether the geocoding import wrote its world record into the open cluster database.
bool HasAddressData()
{
    try {
        dbCursor<DbWorld> worlds;
        return worlds.select() > 0;
    } catch (const dbException&) {
        // A database error counts as "no address data": the export goes on without the geocoding
        // block instead of failing.
        return false;
    }
}

// Rounds down, so the printed shares can add up to less than 100: 1 of 3 bytes gives 33. An empty
// total gives 0 instead of a division by zero.
uint32_t Percent(uint64_t size, uint64_t total)
{
    return total == 0 ? 0 : static_cast<uint32_t>(size * 100 / total);
}

} // namespace

// The default factories are in place from the start; the setters only replace them. An empty
// factory is allowed and makes its block unavailable, just as a null result does.
ExportController::ExportController()
    : m_routingFactory(&CreateDefaultRoutingBlockExporter), m_mapFactory(&CreateDefaultMapBlockExporter),
      m_poiFactory(&CreateDefaultPOIBlockExporter)
{
}

// Defined here because the header only forward-declares RoadNamesExporter, and destroying its
// unique_ptr needs the complete type.
ExportController::~ExportController() = default;

// Cuts at whichever separator comes last: "maps/eu\a.qvf" gives "a.qvf". A text without a
// separator comes back whole, and one that ends in a separator gives an empty name.
MrString ExportController::LastPathComponent(const MrString& path)
{
    const std::string text = path.ToLatin1();
    const size_t cut = text.find_last_of("/\\");
    return MrString(cut == std::string::npos ? text.c_str() : text.c_str() + cut + 1);
}

bool ExportController::Run()
{
    ONB_ASSERT(m_appConfig != nullptr);
    ONB_ASSERT(m_clusterConfig != nullptr);
    // Tested apart from the asserts, so that a missing configuration still ends in false where an
    // assert does not stop the program.
    if (m_appConfig == nullptr || m_clusterConfig == nullptr)
        return false;

    ExportConfig& config = m_appConfig->GetExportConfig();
    // Zones of an earlier run must not carry over: mode 0 adds none and passes the empty list on
    // to the exporters.
    m_exportZones.clear();
    switch (config.action) {
    // Mode 2 differs from mode 0 only in filling the zone list first; it then falls through to the
    // same write.
    case 2:
        for (int i = 0; i < config.selected_zones.GetSize(); ++i)
            m_exportZones.push_back(static_cast<uint32_t>(config.selected_zones[i].m_zone));
        [[fallthrough]];
    case 0: {
        const MrString path = config.GetOutputFile();
        return CreateQVF(path, m_form.namesWithFolders ? path : LastPathComponent(path), true);
    }
    default:
        ONB_ASSERT(false);
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Unknown export mode %d!", static_cast<int>(config.action));
        return false;
    }
}

// Call it before CreateQVF: the header size and the choice of fields are read from m_form
// throughout the run.
bool ExportController::SetFormatVersion(uint32_t version)
{
    for (const HeaderForm& form : {kForm36, kForm32}) {
        if (form.version == version) {
            m_form = form;
            return true;
        }
    }
    return false;
}

void ExportController::SetHeaderU32(uint32_t pos, uint32_t v)
{
    BitMaskAccessor::SetU32(m_header + pos, v);
}

// Reads the effective block switches and m_exportZones, so CreateQVF must have settled both before
// calling. Fields that depend on written blocks, such as the cluster counts and the zoom table,
// stay zero here and are set by the block writers.
void ExportController::InitFileHeader(const MrString& headerName)
{
    // Clears the whole buffer, not just the bytes of the current form. Fields that a form lacks or
    // a switched-off block never sets are then written as zero, and nothing of an earlier run
    // remains.
    std::memset(m_header, 0, sizeof m_header);
    SetHeaderU32(kFormatVersionPos, m_form.version);
    SetHeaderU32(kHeaderSizePos, m_form.headerSize);
    SetHeaderU32(kSectionTableSizePos, kSectionTableSize);
    BitMaskAccessor::SetU16(m_header + kConstant154Pos, m_form.constant154);

    const DbClusterConfig& cc = *m_clusterConfig;
    SetHeaderU32(kRoutingLayersPos, static_cast<uint32_t>(cc.m_numRoutingLayers));
    m_header[kWorldRegionPos] = static_cast<uint8_t>(cc.m_worldRegion);
    m_header[kSupplierPos] = static_cast<uint8_t>(cc.m_supplier);
    if (m_form.hasVersionsTimeAndMasterType) {
        BitMaskAccessor::SetU16(m_header + kMajorVersionPos, cc.m_majorContentVersion);
        BitMaskAccessor::SetU16(m_header + kMinorVersionPos, cc.m_minorContentVersion);
    }
    uint32_t flags = 0;
    if (cc.m_longHaul)
        flags |= kFlagLongHaul;
    if (cc.m_containsLowerCaseLetters && m_form.hasLowerCaseFlag)
        flags |= kFlagLowerCaseNames;
    SetHeaderU32(kFlagsPos, flags);

    // One zone number is stored only when it is unambiguous. Exported zones {5} give 5; no
    // exported zones and a cluster list of {9} give 9; no exported zones and a cluster list of {5,
    // 7} give 0.
    uint32_t zone = 0;
    if (m_exportZones.size() == 1)
        zone = m_exportZones[0];
    else if (cc.m_exportZoneList.size() == 1)
        zone = static_cast<uint32_t>(cc.m_exportZoneList[0].m_zone);
    SetHeaderU32(kExportZonePos, zone);

    const MrString clusterDbName = m_appConfig->GetClusterDBFileName();
    CopyName(m_header + kClusterDbNamePos,
             (m_form.namesWithFolders ? clusterDbName : LastPathComponent(clusterDbName)).ToLatin1());
    CopyName(m_header + kFileNamePos, headerName.ToLatin1());

    // The supplier test comes first and wins over the POI-only test. Map drawing and road names
    // play no part in the latter, so a file with only map drawing and POIs is also marked
    // POI-only.
    uint8_t kind = kContentFull;
    if (m_header[kSupplierPos] == kSupplierWithOwnKind)
        kind = kContentSupplier3;
    else if (m_poiOn && !m_routingOn && !m_geocodingOn && !m_tmcOn)
        kind = kContentPOIOnly;
    m_header[kContentKindPos] = kind;

    // Forms without these fields end here, so a time given to SetCreationTime has no effect on
    // them.
    if (!m_form.hasVersionsTimeAndMasterType)
        return;
    uint32_t created = m_fixedCreationTime;
    if (!m_haveFixedCreationTime) {
        TimeDate now;
        now.SetToLocalTime();
        created = now.ToUnixTime();
    }
    SetHeaderU32(kCreationTimePos, created);
    SetHeaderU32(kMasterTypePos, m_appConfig->GetExportConfig().m_masterType);
}

// Turns a configured switch into the effective one. The later steps dereference an exporter
// whenever its switch is on, so true must imply that the exporter exists. A block that was not
// asked for gives no warning.
bool ExportController::BlockOn(bool configured, bool available, const char* name)
{
    if (configured && !available) {
        XLogger::Instance()->Log(XLOG_ERROR,
                                 "Warning: %s block is not available in this build, written as switched off.", name);
    }
    return configured && available;
}

// A short write fails just like an error status. m_writeFailed lets CreateQVF tell a failed file
// operation of its own from a failed exporter when it picks the log line.
bool ExportController::WriteImage(const uint8_t* bytes, uint32_t size)
{
    uint32_t written = 0;
    if (m_file->Write(bytes, size, written) != kStreamOk || written != size) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

// An unknown position is handled as a write failure, because offsets and block sizes are derived
// from it.
bool ExportController::Position(uint64_t& pos)
{
    if (m_file->GetPosition(pos) != kStreamOk) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

// Does not test the two configurations as Run does, so both must be set; the zones are those the
// last Run left. Once the temporary file exists, failures do not return early but run on to the
// common end, which discards the file and logs the failure.
bool ExportController::CreateQVF(const MrString& path, const MrString& headerName, bool writeTmc)
{
    const ExportConfig& config = m_appConfig->GetExportConfig();
    m_poiExporter.reset();
    m_mapExporter.reset();
    m_routingExporter.reset();
    // A factory is asked only when its block is configured. The exporters stay in locals until the
    // file is open, so the early returns below simply destroy them.
    std::unique_ptr<QVFBlockExporter> map = (config.map && m_mapFactory) ? m_mapFactory() : nullptr;
    std::unique_ptr<QVFBlockExporter> poi = (config.poi && m_poiFactory) ? m_poiFactory() : nullptr;
    std::unique_ptr<QVFBlockExporter> routing =
        (config.routing_guidance && m_routingFactory) ? m_routingFactory() : nullptr;
    m_routingOn = BlockOn(config.routing_guidance, routing != nullptr, "Routing/Guidance");
    m_roadNamesOn = BlockOn(config.roadnames, true, "Roadname");
    m_mapOn = BlockOn(config.map, map != nullptr, "Map");
    // The geocoding block comes with the address data of the geocoding import (its world record).
    m_geocodingOn = config.geocoding && HasAddressData();
    if (config.geocoding && !m_geocodingOn)
        XLogger::Instance()->Log(XLOG_DETAIL, "GeoCoding block: the cluster database holds no address data, written as "
                                              "switched off.");
    // The TMC part lives in the geocoding block: it is written only with that block.
    m_tmcOn = config.tmc && m_geocodingOn;
    m_poiOn = BlockOn(config.poi, poi != nullptr, "POI");

    InitFileHeader(headerName);
    // The exporters are handed a pointer to this table, so entries of an earlier run would
    // otherwise stay for blocks that are now off.
    std::memset(m_sectionTable, 0, sizeof m_sectionTable);
    m_routingClusterSections.clear();
    m_writeFailed = false;

    // Written under a name of its own beside the target, renamed into place at the end. A link
    // is written through: the file it names is replaced, the link stays.
    m_createFailed = false;
    const std::string nativePath = Platform::NativePath(path.ToUtf8());
    std::string target;
    std::string reason;
    if (!TargetPath::Resolve(nativePath, target, reason)) {
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: The target %s %s!", path.ToLatin1().c_str(), reason.c_str());
        return false;
    }
    TempMapFile::RemoveStale(target);
    TempMapFile temp;
    if (!temp.Create(target)) {
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Cannot create file %s!", path.ToLatin1().c_str());
        // Set only here: a target refused by Resolve above returns with the flag still false.
        m_createFailed = true;
        return false;
    }
    m_tempPath = MrString::FromUtf8(temp.Path(), MrString::Wide);
    m_file = temp.GetFile();
    // The exporters see the file only while it exists, also when an exception leaves here.
    struct Detach {
        ExportController& c;
        // The guard is declared after temp and so is destroyed before it: the exporters are gone
        // and m_file is null by the time the temporary file goes. On the normal path the same
        // resets have already run and these change nothing.
        ~Detach()
        {
            c.m_poiExporter.reset();
            c.m_mapExporter.reset();
            c.m_routingExporter.reset();
            c.m_roadNames.reset();
            c.m_file = nullptr;
        }
    } detach{*this};
    XLogger::Instance()->Log(XLOG_PROGRESS, "Creating QVF %s", path.ToLatin1().c_str());

    // Reserves the space so that everything after it lands at its final offset. The second write
    // must use the same size, or it would run into the section table.
    bool ok = WriteImage(m_header, m_form.headerSize);
    uint64_t pos = 0;
    ok = ok && Position(pos);
    SetHeaderU32(kSectionTablePos, static_cast<uint32_t>(pos));
    if (ok)
        XLogger::Instance()->Log(XLOG_DETAIL, "Index block starts at offset 0x%08X", static_cast<uint32_t>(pos));

    // The flags are read back rather than built anew, which keeps the long-haul and lower-case
    // bits set by InitFileHeader. The compression bits follow the configuration alone, also for a
    // block that ends up switched off.
    uint32_t flags = BitMaskAccessor::GetU32(m_header + kFlagsPos);
    if (config.compress_map)
        flags |= kFlagMapCompressed;
    if (config.compress_poi)
        flags |= kFlagPOICompressed;
    if (config.compress_geocoding)
        flags |= kFlagGeocodingCompressed;
    SetHeaderU32(kFlagsPos, flags);

    ok = ok && WriteImage(m_sectionTable, kSectionTableSize);
    // Moved to the members only now that the guard above exists, so no exporter that has been
    // given the file can outlive it.
    m_poiExporter = std::move(poi);
    m_mapExporter = std::move(map);
    m_routingExporter = std::move(routing);
    // The order is the block order of the file and also a chain of needs: the routing block
    // prepares the road-name clusters, the road-name block fills the sections that pass 2 gives to
    // the routing index, and the position noted by each step closes the block before it.
    ok = ok && CreateIndexesPass1();
    ok = ok && WriteRoutingBlock();
    ok = ok && WriteRoadNameBlock();
    ok = ok && WriteMapBlock();
    ok = ok && WriteGeocodingBlock(writeTmc);
    ok = ok && WritePoiBlock();
    // Taken while the position is still at the end of the last block, before the seek back to 0. A
    // total of 4294967295 bytes still passes the test below; one byte more fails.
    uint64_t total = 0;
    ok = ok && Position(total);
    // Every offset and length of the file is a 32-bit field: beyond 4 GB they would wrap round
    // and name other bytes.
    if (ok && total > UINT32_MAX) {
        XLogger::Instance()->Log(XLOG_ERROR,
                                 "ERROR: QVF %s would be %llu bytes, more than the 4294967295 bytes its 32-bit offsets "
                                 "reach!",
                                 path.ToLatin1().c_str(), static_cast<unsigned long long>(total));
        ok = false;
    }
    ok = ok && CreateIndexesPass2();
    // The header and table are complete only after pass 2. They now overwrite their placeholders
    // byte for byte, leaving the index block behind them untouched.
    if (ok && m_file->Seek(0, 0) != kStreamOk) {
        m_writeFailed = true;
        ok = false;
    }
    ok = ok && WriteImage(m_header, m_form.headerSize);
    ok = ok && WriteImage(m_sectionTable, kSectionTableSize);
    // On the disk before it replaces the target: a crash after the rename must not leave a map
    // that was never stored in place of the earlier one.
    if (ok && m_file->Flush() != kStreamOk) {
        m_writeFailed = true;
        ok = false;
    }
    // Everything that holds a pointer to the file is dropped before Publish or Discard ends the
    // temporary file's life.
    m_file = nullptr;
    m_poiExporter.reset();
    m_mapExporter.reset();
    m_routingExporter.reset();
    m_roadNames.reset();

    Platform::TestHold("publish");
    // A failed Publish gets its own line. The "cannot write" line appears only when a file
    // operation of this class failed; after a failing exporter or an oversized file only the
    // closing "not written" line is added here.
    if (ok && !temp.Publish()) {
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Cannot rename %s to %s!", m_tempPath.ToLatin1().c_str(),
                                 path.ToLatin1().c_str());
        ok = false;
    } else if (!ok && m_writeFailed) {
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: Cannot write file %s!", path.ToLatin1().c_str());
    }
    if (!ok) {
        temp.Discard();
        XLogger::Instance()->Log(XLOG_ERROR, "ERROR: QVF %s not written!", path.ToLatin1().c_str());
        return false;
    }
    // Runs only once the file is in place, so the run summary never counts the bytes of a
    // discarded map.
    PrintStatistics(total);
    return true;
}

// The only place where an exporter receives zones, file and section table. It has to run before
// the same exporter's WriteBlock and CreateIndexPass2, which are called without setting them
// again.
bool ExportController::RunIndexPass1(QVFBlockExporter& exporter)
{
    exporter.SetExportZones(m_exportZones);
    exporter.SetOutputFile(m_file);
    exporter.SetSectionTable(m_sectionTable);
    MercatorRectangle covered;
    covered.Clear();
    if (!exporter.CreateIndexPass1(covered))
        return false;
    // An all-zero or improper rectangle is passed over, so an exporter that covers nothing does
    // not change the area in the header.
    if (!covered.IsAllZero() && covered.IsProper()) {
        // The header itself holds the running union as four signed 32-bit values: left, top, right
        // and bottom at +0, +4, +8 and +12. Each exporter's pass reads it, widens it and stores it
        // back, so no separate member is needed.
        MercatorRectangle rect(BitMaskAccessor::GetI32(m_header + kRectanglePos),
                               BitMaskAccessor::GetI32(m_header + kRectanglePos + 4),
                               BitMaskAccessor::GetI32(m_header + kRectanglePos + 8),
                               BitMaskAccessor::GetI32(m_header + kRectanglePos + 12));
        rect.Union(covered);
        BitMaskAccessor::SetI32(m_header + kRectanglePos, rect.m_left);
        BitMaskAccessor::SetI32(m_header + kRectanglePos + 4, rect.m_top);
        BitMaskAccessor::SetI32(m_header + kRectanglePos + 8, rect.m_right);
        BitMaskAccessor::SetI32(m_header + kRectanglePos + 12, rect.m_bottom);
    }
    return true;
}

// All index nodes share one stretch ahead of the first block, so pass 1 of every exporter must be
// done before any block is written. m_indexStart is taken right behind the section table and
// therefore equals the size of header plus table.
bool ExportController::CreateIndexesPass1()
{
    if (!Position(m_indexStart))
        return false;
    // Routing and guidance, map drawing, POIs.
    if (m_routingOn && !RunIndexPass1(*m_routingExporter))
        return false;
    if (m_mapOn && !RunIndexPass1(*m_mapExporter))
        return false;
    if (m_poiOn && !RunIndexPass1(*m_poiExporter))
        return false;
    return true;
}

bool ExportController::WriteRoutingBlock()
{
    // Taken even when the block is off. Start and next start are then equal and the block counts 0
    // bytes; the other block writers do the same.
    if (!Position(m_routingStart))
        return false;
    if (!m_routingOn)
        return true;
    XLogger::Instance()->Log(XLOG_DETAIL, "Routing block starts at offset 0x%08X",
                             static_cast<uint32_t>(m_routingStart));
    const ExportConfig& config = m_appConfig->GetExportConfig();
    QVFBlockSwitches switches;
    switches.compressGuidance = config.compress_guidance;
    switches.firstCompressedLayer = config.compress_routing_start_layer;
    // Must come before WriteBlock, whose own argument carries only the general routing switch.
    m_routingExporter->SetBlockSwitches(switches);
    // The road-name clusters are built by the routing block's workers, each beside the routing
    // cluster it belongs to; the road-name block then only writes them.
    if (m_roadNamesOn)
        m_routingExporter->SetConvertedClusterHook(RoadNames().Prepare(config.compress_roadnames));
    const bool written = m_routingExporter->WriteBlock(config.compress_routing);
    // Removed before the result is looked at, so it also goes after a failure. The hook comes from
    // the road-name writer, which is destroyed at the end of the next block while the routing
    // exporter lives on until pass 2.
    m_routingExporter->SetConvertedClusterHook({});
    if (!written)
        return false;
    // These counts are known only once the block is written; they reach the file with the second
    // header write.
    const QVFHeaderValues values = m_routingExporter->GetHeaderValues();
    SetHeaderU32(kMaxRoutingClusterPos, values.largestRoutingCluster);
    SetHeaderU32(kLayer0ClustersPos, values.layer0Clusters);
    SetHeaderU32(kLayer7ClustersPos, values.layer7Clusters);
    return true;
}

bool ExportController::WriteRoadNameBlock()
{
    if (!Position(m_roadNameStart))
        return false;
    if (!m_roadNamesOn)
        return true;
    XLogger::Instance()->Log(XLOG_DETAIL, "Roadname block starts at offset 0x%08X",
                             static_cast<uint32_t>(m_roadNameStart));
    // With routing on, this is the writer whose clusters the routing workers have already
    // prepared. With routing off, it is created here and there are no edge checks to hand over.
    RoadNamesExporter& roadNames = RoadNames();
    if (m_routingOn && m_routingExporter)
        roadNames.SetEdgeChecks(m_routingExporter->GetRoadNameEdgeChecks());
    // Fills m_routingClusterSections, which CreateIndexesPass2 needs for the routing index.
    const bool ok = roadNames.Run(m_routingClusterSections, m_appConfig->GetExportConfig().compress_roadnames);
    // Destroyed on success and failure alike, so its memory is free before the map block starts.
    m_roadNames.reset();
    return ok;
}

// Creates the writer on the first call and afterwards returns the same one, so what Prepare set up
// is still there for the road-name block. File, zones, language source and pool are taken at that
// first call, so m_file must already be open.
RoadNamesExporter& ExportController::RoadNames()
{
    if (!m_roadNames) {
        m_roadNames = std::make_unique<RoadNamesExporter>();
        m_roadNames->SetOutputFile(m_file);
        m_roadNames->SetExportZones(m_exportZones);
        m_roadNames->SetLanguageSource(m_roadNameLanguage);
        m_roadNames->SetWorkerPool(m_roadNamePool);
    }
    return *m_roadNames;
}

bool ExportController::WriteMapBlock()
{
    if (!Position(m_mapStart))
        return false;
    if (!m_mapOn)
        return true;
    XLogger::Instance()->Log(XLOG_DETAIL, "Map block starts at offset 0x%08X", static_cast<uint32_t>(m_mapStart));
    if (!m_mapExporter->WriteBlock(m_appConfig->GetExportConfig().compress_map))
        return false;
    // The place of the zoom table is known only after the block is written. With the map block
    // off, both fields keep the zero from InitFileHeader.
    const QVFHeaderValues values = m_mapExporter->GetHeaderValues();
    SetHeaderU32(kZoomTableOffsetPos, values.zoomTableOffset);
    SetHeaderU32(kZoomTableLengthPos, values.zoomTableLength);
    return true;
}

bool ExportController::WriteGeocodingBlock(bool writeTmc)
{
    if (!Position(m_geocodingStart))
        return false;
    if (!m_geocodingOn)
        return true;
    XLogger::Instance()->Log(XLOG_DETAIL, "Geocoding block starts at offset 0x%08X",
                             static_cast<uint32_t>(m_geocodingStart));
    ExportConfig& config = m_appConfig->GetExportConfig();
    // Lives for this call only and takes no part in the two index passes; its section is recorded
    // directly in the header instead.
    GeocodingExporter geocoding(&config);
    geocoding.SetOutputFile(m_file);
    geocoding.SetExportZones(&m_exportZones);
    QVFSection world;
    // The TMC part needs both the caller's consent and its switch. That the geocoding block is on
    // is already certain here.
    if (!geocoding.Run(writeTmc && config.tmc, config.GetPayTmc(), config.GetFrenchCALiteAlias(), world))
        return false;
    SetHeaderU32(kGeocodingOffsetPos, world.m_offset);
    SetHeaderU32(kGeocodingLengthPos, world.m_length);
    return true;
}

bool ExportController::WritePoiBlock()
{
    if (!Position(m_poiStart))
        return false;
    if (!m_poiOn)
        return true;
    XLogger::Instance()->Log(XLOG_DETAIL, "POI block starts at offset 0x%08X", static_cast<uint32_t>(m_poiStart));
    return m_poiExporter->WriteBlock(m_appConfig->GetExportConfig().compress_poi);
}

// Each exporter is destroyed as soon as its pass is over, and also when it is skipped because an
// earlier one failed. None is left afterwards, whatever the result.
bool ExportController::CreateIndexesPass2()
{
    bool ok = true;
    if (m_routingOn) {
        // With the road-name block off the routing index holds no road-name sections.
        m_routingExporter->SetRoutingClusterSections(m_roadNamesOn ? &m_routingClusterSections : nullptr);
        ok = m_routingExporter->CreateIndexPass2();
    }
    // The exporter may hold the pointer to m_routingClusterSections given above, so it goes before
    // the map is cleared.
    m_routingExporter.reset();
    m_routingClusterSections.clear();
    if (ok && m_mapOn)
        ok = m_mapExporter->CreateIndexPass2();
    m_mapExporter.reset();
    if (ok && m_poiOn)
        ok = m_poiExporter->CreateIndexPass2();
    m_poiExporter.reset();
    return ok;
}

// Each size is the distance between two neighbouring start positions, so the lines add up to the
// total. With the index at 728, routing at 1728 and a total of 10000, the index block shows 1000
// bytes and 10%. The casts to 32 bits lose nothing, because CreateQVF has refused larger files.
void ExportController::PrintStatistics(uint64_t total)
{
    XLogger* log = XLogger::Instance();
    struct Line {
        const char* format;
        uint64_t size;
    };
    const Line lines[] = {
        {"File header size           : %u Bytes (%u%%)", m_indexStart},
        {"Index block size           : %u Bytes (%u%%)", m_routingStart - m_indexStart},
        {"Routing/Guidance block size: %u Bytes (%u%%)", m_roadNameStart - m_routingStart},
        {"Roadname block size        : %u Bytes (%u%%)", m_mapStart - m_roadNameStart},
        {"Map block size             : %u Bytes (%u%%)", m_geocodingStart - m_mapStart},
        {"GeoCoding/TMC block size   : %u Bytes (%u%%)", m_poiStart - m_geocodingStart},
        {"POI block size             : %u Bytes (%u%%)", total - m_poiStart},
    };
    // The bytes of each block written, for the run's summary (the TMC part counted its own).
    RunSummary& summary = RunSummary::Instance();
    // The geocoding range in the file includes the TMC part, which has its own entry in the
    // summary and is taken off here: 5000 bytes with 1200 of TMC count as 3800.
    const std::pair<bool, std::pair<RunSummary::Block, uint64_t>> blocks[] = {
        {m_routingOn, {RunSummary::kRouting, m_roadNameStart - m_routingStart}},
        {m_roadNamesOn, {RunSummary::kRoadNames, m_mapStart - m_roadNameStart}},
        {m_mapOn, {RunSummary::kMap, m_geocodingStart - m_mapStart}},
        {m_geocodingOn,
         {RunSummary::kGeocoding, m_poiStart - m_geocodingStart - summary.WrittenBytes(RunSummary::kTmc)}},
        {m_poiOn, {RunSummary::kPois, total - m_poiStart}},
    };
    for (const auto& [on, block] : blocks)
        if (on)
            summary.Written(block.first, block.second);
    // The database is asked again because m_geocodingOn alone does not tell a switch that is off
    // from missing address data.
    if (!m_geocodingOn)
        summary.NotWritten(RunSummary::kGeocoding, HasAddressData() ? "switched off" : "no address data");
    if (summary.WrittenBytes(RunSummary::kTmc) == 0)
        summary.NotWritten(RunSummary::kTmc, m_geocodingOn ? "no location table" : "no geocoding block");
    log->Log(XLOG_DETAIL, "Statistics:");
    for (const Line& l : lines) {
        // The format is one of the constant texts above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        log->Log(XLOG_DETAIL, l.format, static_cast<uint32_t>(l.size), Percent(l.size, total));
#pragma GCC diagnostic pop
    }
}
