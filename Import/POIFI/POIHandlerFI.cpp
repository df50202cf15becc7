/*
 * Runs the POI import step: it brings POIs from the GDF database, the store and hotel lists and
 * the configured CSV files into the cluster database, then has them grouped into clusters. Run
 * drives the whole order: sources first, clustering second, indexes and commit last, and a source
 * that fails ends the step before clustering. POIs pass through a staging object where possible,
 * otherwise they go straight into the table. The remaining methods serve the GDF part: they select
 * point features, resolve country codes and roads through caches kept in the handler, and count
 * what was created for the log and the run summary.
 */
#include "Import/POIFI/POIHandlerFI.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "Configuration/ClusterDbConfig.h"
#include "Configuration/DataRoots.h"
#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/PoiCsvImport.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOICluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdgeLineIndex.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Export/ExportPOI/POIAssert.h"
#include "Import/POIFI/ALDIPOIHandler.h"
#include "Import/POIFI/InnviaPOIHandler.h"
#include "Import/POIFI/POIClusterer.h"
#include "Import/POIFI/POIStaging.h"
#include "Platform/SettingsStore.h"
#include "VyCommon/RunSummary.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {
// Setting name and fallback value of the store list path; GetStoreListFile puts the data root in
// front of whichever applies, so both are relative to it.
const char* const kStoreListSetting = "StoreListFile";
const char* const kStoreListDefault = "extern\\ALDI\\POI_Europe\\Daten-Aldi-europa.csv";

// The rows of a POI file that made no POI (each named by its error line) in the run summary.
void CountRowsLeftOut(const PoiCsvImport::Result& result)
{
    // A file without rejected rows adds no entry to the summary.
    if (result.rowsRejected != 0)
        RunSummary::Instance().LeftOut(RunSummary::kPois, "rows of the POI files (no POI created)",
                                       result.rowsRejected);
}
} // namespace

// Adds one POI to the counters. The groups overlap: a single POI can count as real, as having an
// edge and as having a telephone number all at once.
void POIHandlerFI::Statistics::Count(const DbPOI& p)
{
    if (p.m_virtual) {
        ++m_virtual;
        ++m_virtualPerType[p.m_type];
    } else {
        ++m_real;
        ++m_realPerType[p.m_type];
    }
    if (!p.m_edge.isNull())
        ++m_edgeReferences;
    if (!p.m_officialName.empty())
        ++m_officialNames;
    // Counts street names only for POIs without an edge, so this is not the total number of POIs
    // with a street name.
    if (p.m_edge.isNull() && !p.m_streetName.empty())
        ++m_streetNames;
    if (!p.m_houseNumber.empty()) {
        ++m_houseNumbers;
        // A number is plain only if it survives the round trip through an integer unchanged. "12a"
        // parses to 12 and prints as "12", which differs, so it counts as alphanumeric; so does
        // "007", which prints as "7". "12" comes back equal and, being below 255, counts as small.
        unsigned value = unsigned(std::atoi(p.m_houseNumber.c_str()));
        if (std::to_string(value) != p.m_houseNumber)
            ++m_alphanumericHouseNumbers;
        else if (value < 255)
            ++m_smallHouseNumbers;
    }
    if (!p.m_telephone.empty())
        ++m_telephoneNumbers;
}

void POIHandlerFI::Statistics::Print() const
{
    XLogger* log = XLogger::Instance();
    log->Log(poilog::kFiles, "POI Statistics:");
    log->Log(poilog::kFiles, "%u real POIs and %u virtual POIs", m_real, m_virtual);
    log->Log(poilog::kFiles, "%u POIs have edge references", m_edgeReferences);
    log->Log(poilog::kFiles, "%u POIs an official name", m_officialNames);
    log->Log(poilog::kFiles, "%u POIs have no edge reference but a street name", m_streetNames);
    log->Log(poilog::kFiles, "%u POIs have a house number (%u are alphanumeric, %u fit in 8 Bit)", m_houseNumbers,
             m_alphanumericHouseNumbers, m_smallHouseNumbers);
    log->Log(poilog::kFiles, "%u POIs have a telephone number", m_telephoneNumbers);
    for (const auto& [type, count] : m_realPerType)
        log->Log(poilog::kFiles, "Real POI: type = %2u has count = %5u", type, count);
    for (const auto& [type, count] : m_virtualPerType)
        log->Log(poilog::kFiles, "Virtual POI: type = %2u has count = %5u", type, count);
}

// Logs the counters and enters them in the run summary, so it belongs after the last Count of the
// GDF import. A null leftOutReason means there is nothing to report as left out, and leftOut is
// then ignored.
void POIHandlerFI::SummarizeGdfPOIs(const char* leftOutReason, uint64_t leftOut)
{
    m_statistics.Print();
    RunSummary& summary = RunSummary::Instance();
    summary.Holds(RunSummary::kPois, kGdfPois, m_statistics.m_real);
    if (m_statistics.m_virtual != 0)
        summary.Holds(RunSummary::kPois, kVirtualGdfPois, m_statistics.m_virtual);
    if (leftOutReason != nullptr)
        summary.LeftOut(RunSummary::kPois, leftOutReason, leftOut);
}

POIHandlerFI::POIHandlerFI() = default;
POIHandlerFI::~POIHandlerFI() = default;

void POIHandlerFI::SetImportFiles(const VyArray<ImportFileSettings>& files)
{
    m_importFiles = files;
}

// With an import rectangle configured, only features whose m_rect overlaps it are selected;
// without a configuration or rectangle, all of them are. StreamGdfPointFeatures applies the same
// condition, and the two must stay alike or they would deliver different sets of features.
int POIHandlerFI::SelectGdfPointFeatures(dbCursor<DbPointFeature>& points) const
{
    if (m_config != nullptr && m_config->m_useImportRect) {
        dbQuery q;
        q.Add("m_rect overlaps").Bind(m_config->m_importRect);
        return points.select(q);
    }
    return points.select();
}

std::unique_ptr<dbStream<DbPointFeature>>
POIHandlerFI::StreamGdfPointFeatures(const dbFieldSet<DbPointFeature>& fields) const
{
    if (m_config != nullptr && m_config->m_useImportRect) {
        dbQuery q;
        q.Add("m_rect overlaps").Bind(m_config->m_importRect);
        return std::make_unique<dbStream<DbPointFeature>>(q, fields);
    }
    return std::make_unique<dbStream<DbPointFeature>>(fields);
}

// Looks a country up once per code and keeps the count together with the id. Codes that gave a
// count of 0 are cached too, so an unknown code repeated on many features costs one database
// lookup. The id is overwritten on every call, so callers have to check the returned count before
// relying on it.
uint32_t POIHandlerFI::FindCountryByIso3(const std::string& iso3, uint8_t& id)
{
    auto it = m_countriesByIso3.find(iso3);
    if (it == m_countriesByIso3.end()) {
        uint8_t found = 0;
        const uint32_t count = DbCountryCode::FindByISO3Code(iso3, found);
        it = m_countriesByIso3.emplace(iso3, std::make_pair(count, found)).first;
    }
    id = it->second.second;
    return it->second.first;
}

// The set is built on the first call and lives until the program ends, so the reference stays
// valid for streams that keep it.
const dbFieldSet<DbPointFeature>& POIHandlerFI::GdfPointFields()
{
    static const dbFieldSet<DbPointFeature> kFields{"m_rect",           "m_combinedPointFeatureId",
                                                    "m_featureClassCode", "m_segAttributeList",
                                                    "m_usedInRelationship", "m_exportZone"};
    return kFields;
}

// Loads just the three fields needed to find a road's edge and country; a further member of the
// line needs its field added to kRoad first. When the load fails, 'out' is left untouched.
bool POIHandlerFI::ReadGdfLine(const dbReference<DbLineFeature>& ref, GdfLine& out)
{
    static const dbFieldSet<DbLineFeature> kRoad{"m_rect", "m_combinedLineFeatureId", "m_isoCountryCode"};
    DbLineFeature line;
    if (!load(ref, line, kRoad))
        return false;
    out.id = line.m_combinedLineFeatureId;
    out.rect = line.m_rect;
    // The line is a local that ends here, so its string can be moved instead of copied.
    out.iso3 = std::move(line.m_isoCountryCode);
    return true;
}

// Makes m_edgesByLine ready. A reading started by GdfRoadsAhead is taken over, waiting for it if
// it still runs; otherwise the index is built here, once. Taking the result empties the future,
// and a failure of the background reading is thrown here, in the caller's thread. m_edgesByLine
// then stays empty, so a later call builds the index itself.
void POIHandlerFI::PrepareGdfRoads()
{
    // The edges of all roads, in one pass (the routing network does not change in this step).
    if (m_edgesReading.valid())
        m_edgesByLine = m_edgesReading.get();
    else if (!m_edgesByLine)
        m_edgesByLine = std::make_unique<DbRoutingEdgeLineIndex>(&WorkerPool::Shared());
}

// Starts reading the edge index on the worker pool while the caller does other work. Nothing is
// started when the index exists or a reading is already pending, nor when edges and line features
// share one database. The object keeps a reference to the handler and must not outlive it.
POIHandlerFI::GdfRoadsAhead::GdfRoadsAhead(POIHandlerFI& handler) : m_handler(handler)
{
    // Only a cluster database of its own is read beside the caller (a test may bind both
    // schemas to one database).
    const ProDatabase* cluster = DbRoutingEdge::GetDatabase();
    if (cluster != nullptr && cluster != DbLineFeature::GetDatabase() && !handler.m_edgesByLine &&
        !handler.m_edgesReading.valid())
        handler.m_edgesReading =
            WorkerPool::Shared().Submit([] { return std::make_unique<DbRoutingEdgeLineIndex>(&WorkerPool::Shared()); });
}

// Uses wait and not get: wait does not throw the task's failure, which must not leave a
// destructor. If PrepareGdfRoads has already taken the result, the future is no longer valid and
// there is nothing to wait for.
POIHandlerFI::GdfRoadsAhead::~GdfRoadsAhead()
{
    // The reading ends before the caller may use the cluster database again; what it found (or
    // the failure it met) stays for PrepareGdfRoads.
    if (m_handler.m_edgesReading.valid())
        m_handler.m_edgesReading.wait();
}

// Gives the road of a line feature, reading the line only if the road is not cached yet. Null
// means the line could not be loaded; that outcome is not cached, so the next call for the same
// reference tries again.
const POIHandlerFI::GdfRoad* POIHandlerFI::FindGdfRoad(const dbReference<DbLineFeature>& ref)
{
    if (const auto known = m_roads.find(ref.getOid()); known != m_roads.end())
        return &known->second;
    GdfLine line;
    if (!ReadGdfLine(ref, line))
        return nullptr;
    return &FindGdfRoad(ref, std::move(line));
}

// Variant for callers that have already read the line. On a cache hit 'line' is not used; on a
// miss its country code is moved out. The edge index is prepared only on a miss, so an import that
// needs no road never builds it here.
const POIHandlerFI::GdfRoad& POIHandlerFI::FindGdfRoad(const dbReference<DbLineFeature>& ref, GdfLine&& line)
{
    auto known = m_roads.find(ref.getOid());
    if (known == m_roads.end()) {
        PrepareGdfRoads();
        GdfRoad road;
        road.edge = m_edgesByLine->Find(line.id, line.rect);
        road.lineId = line.id;
        road.iso3 = std::move(line.iso3);
        known = m_roads.emplace(ref.getOid(), std::move(road)).first;
    }
    return known->second;
}

std::string POIHandlerFI::GetStoreListFile() const
{
    // A path set on the handler is returned as it is, without the data root and without asking the
    // settings.
    if (!m_storeListFile.empty())
        return m_storeListFile;
    std::string value =
        SettingsStore::Instance().GetString(DataRoots::kSettingsKey, kStoreListSetting, kStoreListDefault);
    return DataRoots::DataRoot() + value;
}

// Returns false as soon as one source or the clustering fails. POIs are clustered only after all
// sources have been imported, because the clusterer needs the complete set of each zone and
// country.
bool POIHandlerFI::Run()
{
    XLogger* log = XLogger::Instance();
    log->Log(poilog::kFiles, "Start creating POIs ...");
    // The POIs wait beside the database until they are clustered; each row is then written
    // once, with its cluster. The store and hotel lists write their POIs straight into the
    // table: with one of them on, the GDF POIs go there too, before the staging is made for the
    // files (the rows keep the ids they would get one by one either way).
    const bool gdfPois = m_config && m_config->m_importGdfPois && !m_config->GetGdfDatabaseName().IsEmpty();
    const bool lists = m_config && (m_config->m_importAldiList || m_config->m_importHotelList);
    std::unique_ptr<POIStaging> staging;
    ProDatabase* db = DbPOI::GetDatabase();
    // Leaves 'staging' null if the database is missing, closed or read-only, or if setting it up
    // throws; every later use therefore tests the pointer first.
    auto makeStaging = [&]() {
        if (db == nullptr || !db->isOpen() || db->isReadOnly())
            return;
        try {
            staging = std::make_unique<POIStaging>(*db);
            staging->Install();
        } catch (const dbException& ex) {
            // The POIs are then imported straight into the table.
            log->Log(poilog::kDetail, "POIs are stored directly: %s", ex.what());
            staging.reset();
        }
    };
    // A failed import ends the step; the POIs read before it stay in the database, unclustered.
    auto keepImported = [&]() {
        if (!staging)
            return;
        try {
            staging->WriteRows({});
        } catch (const dbException& ex) {
            log->Log(poilog::kError, "ERROR: POI import failed: %s", ex.what());
        }
    };
    if (gdfPois && !lists)
        makeStaging();
    if (gdfPois && !ImportGdfPOIs()) {
        keepImported();
        return false;
    }

    if (m_config && m_config->m_importAldiList) {
        ALDIPOIHandler aldi;
        // The failure paths of both lists need no keepImported: with a list switched on, no
        // staging has been made yet at this point.
        if (!aldi.Parse(GetStoreListFile(), 1)) {
            log->Log(poilog::kUser, "ERROR: POI import failed: the store list cannot be read.");
            return false;
        }
    }
    if (m_config && m_config->m_importHotelList) {
        InnviaPOIHandler hotels;
        std::string path = m_config->m_hotelPropertyFile.ToLatin1();
        if (path.empty())
            path = DataRoots::Resolve(DataRoots::kHotelPropertyFile);
        if (!hotels.Run(path)) {
            log->Log(poilog::kUser, "ERROR: POI import failed: the hotel property file cannot be read.");
            return false;
        }
    }
    // Reuses the staging of the GDF import if there is one; after the lists this is the first
    // chance to make it.
    if (!staging && m_importFiles.GetSize() > 0)
        makeStaging();

    // Each file is tried in the standard format first and then in the other one; Validate returns
    // 0 for a match. The first file that fits neither, or whose import fails, ends the step, and
    // the files after it are not read.
    for (int i = 0; i < m_importFiles.GetSize(); ++i) {
        const ImportFileSettings& f = m_importFiles[i];
        StdCsvHandler std;
        std.m_poiType = f.m_type;
        std.m_countryCode = f.m_countryCode;
        if (std.Validate(f.m_fileName) == 0) {
            log->Log(poilog::kUser, "Validation OK!");
            log->Log(poilog::kUser, "File %s", f.m_fileName.ToLatin1().c_str());
            log->Log(poilog::kUser, "Importing with ORVA-Standard-Format...");
            if (staging)
                staging->Expect(std.m_numberOfLines);
            PoiCsvImport::Result result;
            if (!PoiCsvImport::ParseStandard(std, f.m_fileName, result)) {
                log->Log(poilog::kError, "ERROR: POI file %s could not be imported!", f.m_fileName.ToLatin1().c_str());
                keepImported();
                return false;
            }
            CountRowsLeftOut(result);
            log->Log(poilog::kUser, "Importing finished");
            continue;
        }
        log->Log(poilog::kUser, "Validation Failed!");
        NonStdCsvHandler other;
        other.m_poiType = f.m_type;
        other.m_countryCode = f.m_countryCode;
        if (other.Validate(f.m_fileName) == 0) {
            log->Log(poilog::kUser, "Validation OK!");
            log->Log(poilog::kUser, "File %s", f.m_fileName.ToLatin1().c_str());
            log->Log(poilog::kUser, "Type: %i, CountryCode: %i", int(f.m_type), int(f.m_countryCode));
            log->Log(poilog::kUser, "Importing with NON-ORVA-Standard-Format...");
            PoiCsvImport::Result result;
            if (!PoiCsvImport::ParseNonStandard(other, f.m_fileName, result)) {
                log->Log(poilog::kError, "ERROR: POI file %s could not be imported!", f.m_fileName.ToLatin1().c_str());
                keepImported();
                return false;
            }
            CountRowsLeftOut(result);
            log->Log(poilog::kUser, "Importing finished");
            continue;
        }
        log->Log(poilog::kUser, "Invalid Format! File not imported");
        keepImported();
        return false;
    }
    // All sources are done, so the staging stops taking POIs but stays alive: the clusterer still
    // reads from it and writes its rows.
    if (staging)
        staging->Uninstall();

    if (!db) {
        log->Log(poilog::kError, "ERROR: POI import without an open cluster database!");
        return false;
    }
    try {
        // No zone index on DbPOI: it pays only for selections of POIs by zone, and the clusterer
        // takes its POIs from the staging and from one straight scan of the table.
        log->Log(poilog::kFiles, "Creating POI Cluster ...");
        POIClusterer clusterer;
        clusterer.SetClusterDbConfig(m_config);
        // The pointer may be null, in which case only the table's rows are clustered. Run keeps
        // ownership, and 'staging' outlives the clusterer.
        clusterer.SetStaging(staging.get());
        if (!clusterer.Run())
            return false;
        // Rejected POIs do not fail the step; they are reported and the rest is kept.
        if (clusterer.GetRejectedCount() != 0) {
            log->Log(poilog::kUser, "%u POIs left out: more than a POI cluster can hold", clusterer.GetRejectedCount());
            // The POI block holds fewer POIs than the import made: the summary says why.
            RunSummary::Instance().LeftOut(RunSummary::kPois, "POIs (more than a POI cluster can hold)",
                                           clusterer.GetRejectedCount());
        }
        // The indexes are created after the clusters have been made, and only where the database
        // does not have them yet.
        if (!db->HasIndex("DbPOICluster", "m_rect"))
            db->CreateIndex("DbPOICluster", "m_rect");
        if (!db->HasIndex("DbPOICluster", "m_exportZone"))
            db->CreateIndex("DbPOICluster", "m_exportZone");
        db->commit();
        if (staging)
            staging->ReleaseParts(); // the rows are in the table now
    } catch (const dbException& ex) {
        log->Log(poilog::kError, "ERROR: POI clustering failed: %s", ex.what());
        return false;
    }
    return true;
}
