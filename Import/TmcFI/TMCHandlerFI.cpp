/*
 * Builds the DbLocationId records of the TMC import from the references on flagged routing edges,
 * then completes them from the location tables on disk. Run goes through the edges first: their
 * codes, checked and if need be repaired against the edge's country, create or extend locations
 * and collect in m_locationTables the tables to read. ImportTable then takes one table at a time
 * and adds offsets, linear references, and point data that links the two; these passes look
 * locations up and do not create them. Sorting of the edges, the exits and entrances and the
 * commit come last. m_edgeLocationCodes holds the codes of one edge at a time, m_nameIdReader the
 * names of one table.
 */
#include "Import/TmcFI/TMCHandlerFI.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLinearReference.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseGDF/DbGDFConfig.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "Import/TmcFI/ExitEntranceHandlerFI.h"
#include "Import/TmcFI/RdsTmcFilter.h"
#include "Import/TmcFI/RouteSorter.h"
#include "Import/TmcFI/TmcKeyIndex.h"
#include "Import/TmcFI/TmcLineReferences.h"
#include "Platform/Platform.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"
#include "VyCommon/RunSummary.h"

const char* const TMCHandlerFI::kOffsetsFile = "POFFSETS.DAT";
const char* const TMCHandlerFI::kNamesFile = "NAMES.DAT";
const char* const TMCHandlerFI::kSegmentsFile = "SEGMENTS.DAT";
const char* const TMCHandlerFI::kRoadsFile = "ROADS.DAT";
const char* const TMCHandlerFI::kPointsFile = "POINTS.DAT";
const char* const TMCHandlerFI::kDataSetsFile = "LOCATIONDATASETS.DAT";
// Built from the constants above, which therefore have to stay defined before it; a further table
// file needs a larger bound here and in the declaration.
const char* const TMCHandlerFI::kTableFiles[6] = {kOffsetsFile, kNamesFile,  kSegmentsFile,
                                                  kRoadsFile,   kPointsFile, kDataSetsFile};

namespace {

constexpr const char* kTMCHandlerFISource = "TMCHandlerFI";
// AddEdgeToLocation puts minus and N codes into m_edgesToNext and other codes into
// m_edgesFromPrevious.
constexpr uint8_t kPathMinus = 0, kPathPlus = 1, kPathN = 2;
// Countries whose references are taken as they come: none, France, the USA, Canada.
constexpr uint32_t kUncheckedCountries[] = {0, 33, 100, 200};

XLogger* TmcLog()
{
    return XLogger::Instance();
}

// N counts as internal, and so does a value outside the three constants.
bool IsInternal(const LocationCode& c)
{
    return c.m_pathDirection != kPathMinus && c.m_pathDirection != kPathPlus;
}

// The routing edge fields the assignment reads.
const dbFieldSet<DbRoutingEdge>& AssignmentFields()
{
    // Just the fields named here are requested from the edge table, so a further field used by the
    // callback in AssignRoutingEdges has to be added to this set too.
    static const dbFieldSet<DbRoutingEdge> fields{"m_rect", "m_guidanceEdges", "m_isoCountryCode"};
    return fields;
}

void SetReaderFile(DATReader& reader, const std::string& folder, const char* fileName)
{
    reader.SetDirectory(MrString(folder.c_str()));
    reader.SetFileName(MrString(fileName));
}

std::string FileOf(const DATReader& reader)
{
    // Joins the two parts as the reader returns them and adds no separator of its own.
    return (reader.GetDirectory() + reader.GetFileName()).ToUtf8();
}

// Opens the reader's file and reads its header; on failure logs the pass's open error (with the
// file when openError has a %s) or the header error, and leaves the file closed.
template <class Reader> bool OpenTable(Reader& reader, const char* openError)
{
    if (!reader.Open()) {
        // A text with %s serves as the format itself and takes the file name; one without goes out
        // as an argument, so it is printed as it stands.
        if (std::strstr(openError, "%s") != nullptr)
            TmcLog()->Log(XLOG_PROGRESS, openError, FileOf(reader).c_str());
        else
            TmcLog()->Log(XLOG_PROGRESS, "%s", openError);
        return false;
    }
    if (!reader.ReadHeader()) {
        TmcLog()->Log(XLOG_PROGRESS, "Error: can't read Header of File %s", FileOf(reader).c_str());
        // The readers are members that serve the next table as well, so the file must not stay
        // open on this way out.
        reader.Close();
        return false;
    }
    return true;
}

} // namespace

TMCHandlerFI::TMCHandlerFI() : m_exitEntranceHandler(std::make_unique<ExitEntranceHandlerFI>())
{
    // CheckLocationCountry searches this list from the front, so of two entries matching the same
    // code the earlier one decides.
    RepairLocationId::AppendKnownRepairs(m_repairList);
}

TMCHandlerFI::~TMCHandlerFI()
{
    m_edgeLocationCodes.RemoveAll();
    m_locationTables.RemoveAll();
    m_repairList.RemoveAll();
}

// Has to be called before Run, which without a factory reports the lack and assigns no routing
// edges. The exit and entrance handler gets the same pointer, so a change of factory must go
// through here to reach both users.
void TMCHandlerFI::SetFeatureProxyFactory(FeatureProxyFactory* factory)
{
    m_featureProxyFactory = factory;
    if (m_exitEntranceHandler == nullptr) {
        AssertionFailed(kTMCHandlerFISource, 110);
        return;
    }
    m_exitEntranceHandler->SetFeatureProxyFactory(factory);
}

// The result is false when the factory, the catalogue or an open GDF database is missing, or when
// DbGDFConfig does not hold exactly one record. A location table that cannot be read does not
// change it; that shows in the log and in the RunSummary counts.
bool TMCHandlerFI::Run()
{
    bool ok = true;
    int tablesRead = 0;
    // These two run over the whole import, while the counters of locations and references left out
    // start again in ImportTable and are summed up here after each table.
    m_refusedRows = 0;
    m_firstRefused.clear();
    uint32_t offsetsLeftOut = 0, referencesLeftOut = 0;
    TmcLog()->Log(XLOG_PROGRESS, "Start TMC...");
    if (m_featureProxyFactory == nullptr || m_clusterDbConfig == nullptr) {
        AssertionFailed(kTMCHandlerFISource, 122);
        // The run goes on from here: without a factory AssignRoutingEdges returns at once, and
        // without a catalogue the table passes below are skipped.
        ok = false;
    }
    TmcLog()->Log(XLOG_PROGRESS, "Creating DbLocationId-Elements in the database...");

    // These values stay in force for the filter and the table lookup when the cursor below yields
    // no record.
    m_supplier = 255;
    m_majorVersion = m_minorVersion = 0;
    const ProDatabase* gdf = DbGDFConfig::GetDatabase();
    if (gdf == nullptr || !gdf->isOpen()) {
        // Nothing to read the line features from: the step fails before it writes anything.
        TmcLog()->Log(XLOG_PROGRESS, "Error: no GDF database is open for the TMC import");
        AssertionFailed(kTMCHandlerFISource, 131);
        return false;
    } else {
        dbCursor<DbGDFConfig> configs;
        // A count other than one makes the result false but does not stop the run; if the cursor
        // stands on a record, its supplier and versions are still used.
        if (configs.select() != 1) {
            AssertionFailed(kTMCHandlerFISource, 136);
            ok = false;
        }
        if (const DbGDFConfig* c = configs.get()) {
            m_supplier = uint32_t(c->m_supplier);
            m_majorVersion = c->m_majorSupplierVersion;
            m_minorVersion = c->m_minorSupplierVersion;
        }
    }
    // Created after supplier and versions are known, since it receives them, and before
    // AssignRoutingEdges, which filters with it.
    m_rdsTmcFilter = std::make_unique<RdsTmcFilter>(m_clusterDbConfig, m_supplier, m_majorVersion, m_minorVersion);

    if (m_clusterDbConfig == nullptr) {
        // Without the catalogue no reference can be checked nor any table found.
        TmcLog()->Log(XLOG_PROGRESS, "Error: no clusterDbConfig found");
        AssertionFailed(kTMCHandlerFISource, 150);
    } else {
        // Must precede the loop: it creates the locations that the table passes look up, and it
        // fills m_locationTables, over which the loop runs.
        AssignRoutingEdges();
        for (int i = 0; i < m_locationTables.GetSize(); ++i) {
            if (ImportTable(m_locationTables[i]))
                ++tablesRead;
            // The counts of what a table could not add start at 0 with each table.
            offsetsLeftOut += m_mainLocationsNotAdded + m_positiveLocationsNotAdded + m_negativeLocationsNotAdded;
            referencesLeftOut += m_linearReferencesNotAdded;
        }
        // Sorting waits until the last edge has been appended to its location, because a chain can
        // only be found over the full list of a side.
        RouteSorter sorter;
        sorter.Sort();
        // The handler gets a plain pointer; m_rdsTmcFilter keeps the ownership and has to live
        // until AddExitEntrance has returned.
        m_exitEntranceHandler->SetRdsTmcFilter(m_rdsTmcFilter.get());
        m_exitEntranceHandler->AddExitEntrance();
    }
    // Reached also when tables failed or the catalogue is missing, so what was written up to then
    // is committed. The return for a missing GDF database above does not come here.
    if (ProDatabase* db = DbLocationId::GetDatabase()) {
        db->commit();
        TmcLog()->Log(XLOG_USER,
                      "TMC locations: location tables read %d of %d, locations %zu, linear references %zu; left out "
                      "location offsets %u, linear references %u",
                      tablesRead, int(m_locationTables.GetSize()), db->CountRecords(DbLocationId::DbTable(), nullptr),
                      db->CountRecords(DbLinearReference::DbTable(), nullptr), offsetsLeftOut, referencesLeftOut);
        RunSummary& summary = RunSummary::Instance();
        // tablesRead rises at most once per entry of m_locationTables, so the difference cannot be
        // negative when it is cast to unsigned.
        summary.LeftOut(RunSummary::kTmc, "location tables (not read)",
                        uint64_t(int(m_locationTables.GetSize()) - tablesRead));
        summary.LeftOut(RunSummary::kTmc, "location offsets", offsetsLeftOut);
        summary.LeftOut(RunSummary::kTmc, "linear references", referencesLeftOut);
        if (m_refusedRows != 0) {
            // Each was passed over and the reading went on; the log names every one.
            TmcLog()->Log(XLOG_USER, "TMC location tables: rows refused (too few fields) %u (the first: %s)",
                          m_refusedRows, m_firstRefused.c_str());
            summary.LeftOut(RunSummary::kTmc, "rows refused (too few fields)", m_refusedRows);
        }
    }
    TmcLog()->Log(XLOG_PROGRESS, "TMC finished");
    return ok;
}

// False means that the catalogue has no path for the table or that its folder does not exist. Once
// the folder is found the result is true: a pass that fails is logged and the next one still runs,
// so a table with one unreadable file gives what its other files hold.
bool TMCHandlerFI::ImportTable(const CountryCodeElement& table)
{
    const uint8_t cc = table.m_countryCode, tn = table.m_locationTableNumber;
    m_linearReferencesNotAdded = m_mainLocationsNotAdded = m_positiveLocationsNotAdded = m_negativeLocationsNotAdded =
        0;
    // The entries of m_locationTables carry supplier 255 and versions 0 from AddLocationCode, so
    // the key for the catalogue is put together anew with the values Run has read.
    CountryCodeElement key(cc, tn, m_supplier, m_majorVersion, m_minorVersion);
    MrString* path = nullptr;
    if (!m_clusterDbConfig->GetLocationTablePath(key, path) || path == nullptr) {
        TmcLog()->Log(
            XLOG_PROGRESS,
            "Error: can't find path for CountryCode %d with LocationTableNumber %d (Supplier: %d; MajorNumber: "
            "%d; MinorNumber: %d) ",
            cc, tn, int(m_supplier), m_majorVersion, m_minorVersion);
        return false;
    }
    const std::string folder = path->ToUtf8();
    // With an error code is_directory returns false instead of throwing, so a folder that cannot
    // be examined is treated like a missing one.
    std::error_code ec;
    if (!std::filesystem::is_directory(Platform::NativePath(folder), ec)) {
        // A table the catalogue knows but the installation lacks: nothing of it is imported,
        // and its start flag stays unset.
        TmcLog()->Log(XLOG_PROGRESS,
                      "Error: the folder %s of CountryCode %d with LocationTableNumber %d does not exist; the table is "
                      "not imported",
                      folder.c_str(), cc, tn);
        return false;
    }

    // Writes the versions to the log and nothing else; the result is not looked at, and a missing
    // version file does not hold up the import.
    ReadVersion(folder);
    TmcLog()->Log(XLOG_PROGRESS, "... adding the LocationId-Offsets to the DbLocationId-Elements in the database...");
    if (!AddLocationOffsets(folder))
        TmcLog()->Log(XLOG_PROGRESS, "Error in adding the LocationId-Offsets!");
    if (m_mainLocationsNotAdded != 0)
        TmcLog()->Log(XLOG_PROGRESS, "Warning: %d main LocationIds couldn't be added", int(m_mainLocationsNotAdded));
    if (m_positiveLocationsNotAdded != 0)
        TmcLog()->Log(XLOG_PROGRESS, "Warning: %d positive LocationIds couldn't be added",
                      int(m_positiveLocationsNotAdded));
    if (m_negativeLocationsNotAdded != 0)
        TmcLog()->Log(XLOG_PROGRESS, "Warning: %d negative LocationIds couldn't be added",
                      int(m_negativeLocationsNotAdded));
    TmcLog()->Log(XLOG_PROGRESS, "Creating DbLinearReference-Elements in the database...");
    // Has to run before AddPointData, which finds the linear references stored here and also takes
    // its location names from the NAMES.DAT contents loaded by this call.
    if (!InsertLinearReferences(folder))
        TmcLog()->Log(XLOG_PROGRESS, "Error in inserting the DbLinearReferences!");
    TmcLog()->Log(XLOG_PROGRESS, "... adding the LinearReferences to the DbLocationId-Elements in the database...");
    if (!AddPointData(folder))
        TmcLog()->Log(XLOG_PROGRESS, "Error in adding the LinearReferences!");
    if (m_linearReferencesNotAdded != 0)
        TmcLog()->Log(XLOG_PROGRESS, "Warning: %d LinearReferences couldn't be added to the DbLocationId-Elements",
                      int(m_linearReferencesNotAdded));
    // For country code 15 the flag goes to table 30 as well as to the table just read: table 1
    // gives the rounds 1 and 30. With another country code the loop stops at 30, so table 1 gives
    // the round 1 alone.
    for (const uint8_t flagTable : {tn, uint8_t(30)}) {
        if (flagTable == 30 && cc != 15)
            break;
        if (!SetStartTmcExportFlag(cc, flagTable))
            TmcLog()->Log(XLOG_PROGRESS,
                          "Error in setting the start-flag for TMC-Exporter in DbCountryCode with code %d and table %d",
                          cc, flagTable);
    }
    // Names are looked up by their id alone, without country or table. If they stayed, an id of
    // the next table could find a name of this one.
    m_nameIdReader.ClearNames();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Assignment of routing edges to locations

void TMCHandlerFI::AssignRoutingEdges()
{
    // A missing filter is reported but does not end the method: the references are then entered
    // unfiltered. Without a factory no line feature can be read, so that case returns.
    if (m_featureProxyFactory == nullptr || m_rdsTmcFilter == nullptr) {
        AssertionFailed(kTMCHandlerFISource, 220);
        if (m_featureProxyFactory == nullptr)
            return;
    }
    TmcLineReferences lines(m_featureProxyFactory);
    // The locations stored so far; the assignment enters those it makes.
    m_locationKeys = std::make_unique<TmcKeyIndex>(TmcKeyIndex::Read<DbLocationId>());

    // The flagged edges in one scan of the table (the routing import makes no index on the flag).
    // With threads in the pool the table is read in parts on the workers, and the references of
    // the edges' line features are read there as well (below), each worker through connections
    // of its own while this one only reads: nothing is written before every read has ended.
    WorkerPool& pool = m_pool != nullptr ? *m_pool : WorkerPool::Shared();
    ProDatabase* cluster = DbRoutingEdge::GetDatabase();
    if (cluster == nullptr)
        throw dbException(dbException::NotOpened, std::string("no database bound for ") + DbRoutingEdge::DbTableName());
    // The integer division asks for at least two parts' worth of ids. If a part were 1000 ids, a
    // largest id of 1999 would give 1 and keep the reading on this thread, while 2000 gives 2 and
    // splits it.
    const bool parted = pool.Threads() > 0 && cluster->LargestId(DbRoutingEdge::DbTable()) / m_edgePartIds >= 2;
    std::vector<FlaggedEdge> flagged;
    // What the line features of each flagged edge reference, when the workers read it: by edge,
    // in the order of its guidance edges and their line features.
    std::vector<std::vector<FeatureReferences>> read;
    {
        // The block ends the life of the shared readers before the loop below begins to write;
        // flagged and read are declared outside because that loop needs them.
        DbSharedReads readers(cluster, parted);
        const dbQuery query("m_hasTMCInfo =", true);
        flagged = StreamInParts<DbRoutingEdge, FlaggedEdge>(
            &query, AssignmentFields(), readers.Shelf(), pool,
            [](oid_t id, const DbRoutingEdge& e, std::vector<FlaggedEdge>& out) {
                out.push_back({dbReference<DbRoutingEdge>(id), e.m_rect, e.m_guidanceEdges, e.m_isoCountryCode});
            },
            m_edgePartIds);
        if (parted)
            read = ReadFeatureReferences(flagged, readers.Shelf(), pool);
    }
    // An empty result means that the workers did not read the references or gave up, and the loop
    // then reads them itself. Otherwise read has as many entries as flagged in the same order, so
    // read[k] belongs to flagged[k].
    m_readOnWorkers = !read.empty();

    // The references of one line feature, as the filter leaves them, entered for the edge.
    const auto enter = [this](const VyArray<RdsTmcElementFI>& references, bool fromToEqualsAB,
                              NLCountryCode country) {
        for (int i = 0; i < references.GetSize(); ++i) {
            const std::string text = references[i].GetFirstText().ToLatin1();
            LocationCode code;
            if (!code.Transform(text.c_str())) {
                TmcLog()->Log(XLOG_PROGRESS, "Error : LocationCode::Transform wrong Parameter %s", text.c_str());
                AssertionFailed(kTMCHandlerFISource, 247);
            }
            // Comes from the line feature reference, not from the text. AddEdgeToLocation combines
            // it with the code's direction to get the direction along the edge.
            code.m_fromToEqualsAB = fromToEqualsAB ? 1 : 0;
            AddLocationCode(code, country);
        }
    };
    VyArray<RdsTmcElementFI> references;
    for (size_t k = 0; k < flagged.size(); ++k) {
        const FlaggedEdge& edge = flagged[k];
        // An edge without an ISO code gives 0, which CheckLocationCountry lets pass unchecked.
        const NLCountryCode country = NLCountryCode(CountryOf(edge.iso3));
        if (!read.empty()) {
            // Read on a worker: its reports come where the read would have stood.
            for (FeatureReferences& f : read[k]) {
                // Replayed before found is tested, so that what a failed read reported is not
                // lost.
                ReplayReports(f.reports);
                if (!f.found)
                    continue;
                // The workers read with a null filter; the filtering is done here, on the one
                // thread that also writes, in the order of the edges.
                if (m_rdsTmcFilter != nullptr)
                    m_rdsTmcFilter->Filter(f.references);
                enter(f.references, f.fromToEqualsAB, country);
            }
            // Gives up the references of an edge as soon as they are entered, so they are not all
            // held until the loop ends.
            read[k].clear();
        } else
            for (const dbReference<DbGuidanceEdge>& g : edge.guidance) {
                DbGuidanceEdge guidance;
                if (g.isNull() || !load(g, guidance))
                    continue;
                for (const DbLineFeatureRef& feature : guidance.m_lineFeatureList)
                    if (lines.Read(feature.m_combinedID, m_rdsTmcFilter.get(), references))
                        enter(references, feature.m_fromToEqualsAB, country);
            }
        AssignEdgeLocations(edge.ref, edge.rect);
        // AssignEdgeLocations returns without emptying the list when the edge reference is null.
        // Codes left behind would be assigned to the next edge.
        m_edgeLocationCodes.RemoveAll();
    }
    // The table passes build indexes of their own from the stored records. Should
    // AddEdgeToLocation be called again later, it builds this one anew.
    m_locationKeys.reset();
    TmcLog()->Log(XLOG_PROGRESS, "Inserted %d DBRoutingEdges", int(m_assignedEdgeCount));
}

// Gives one list per flagged edge with one element per line feature, or an empty vector when the
// caller has to read for itself: with a database missing, too little work for two parts, or a part
// that failed. Nothing is filtered or written to a database here, and reports are stored with the
// feature they came with.
std::vector<std::vector<TMCHandlerFI::FeatureReferences>>
TMCHandlerFI::ReadFeatureReferences(const std::vector<FlaggedEdge>& flagged, DbReaderShelf& clusterReaders,
                                    WorkerPool& pool)
{
    ProDatabase* cluster = DbGuidanceEdge::GetDatabase();
    ProDatabase* gdf = DbLineFeature::GetDatabase();
    // At most two parts per thread, and fewer when the edges do not fill them. With 4 threads,
    // 1000 edges and 200 edges per part, min(8, 5) gives 5 parts; below 2 the split is not made.
    const size_t parts = std::min<size_t>(size_t(2) * pool.Threads(), flagged.size() / m_featurePartEdges);
    if (cluster == nullptr || gdf == nullptr || parts < 2 || clusterReaders.Primary() != cluster)
        return {};
    std::vector<std::vector<FeatureReferences>> read(flagged.size());
    DbReaderShelf gdfReaders(gdf);
    const std::vector<char> done = RunOnShelfReaders(*cluster, clusterReaders, pool, parts, [&](size_t k) {
        // Each task takes a GDF connection of its own; when none is to be had the part counts as
        // failed, which discards the whole result below.
        std::unique_ptr<ProDatabase> own = gdfReaders.Take();
        if (!own)
            return false;
        bool ok = true;
        // Holds back what this task reports, because the parts finish in no fixed order;
        // AssignRoutingEdges replays it edge by edge.
        ReportCapture capture;
        try {
            // The line features of the part's guidance edges first, through the task's connection
            // to the cluster database; then their references through the one to the GDF database
            // (a thread's reads go through one connection at a time).
            const size_t from = flagged.size() * k / parts, to = flagged.size() * (k + 1) / parts;
            // The bounds of neighbouring parts meet without gap or overlap: 10 edges in 4 parts
            // give 0, 2, 5, 7 and 10. An element read[e] is therefore written by a single task and
            // needs no lock, as long as read itself is not resized.
            std::vector<std::pair<size_t, int64_t>> features; // (edge, combined id)
            for (size_t e = from; e < to; ++e)
                for (const dbReference<DbGuidanceEdge>& g : flagged[e].guidance) {
                    DbGuidanceEdge guidance;
                    if (g.isNull() || !load(g, guidance))
                        continue;
                    for (const DbLineFeatureRef& feature : guidance.m_lineFeatureList) {
                        read[e].emplace_back().fromToEqualsAB = feature.m_fromToEqualsAB;
                        // Keeps the edge number instead of a pointer to the new element, since a
                        // later emplace_back on read[e] may move the elements.
                        features.emplace_back(e, feature.m_combinedID);
                    }
                }
            const ProDatabase::ThreadReader through(*gdf, *own);
            TmcLineReferences lines(m_featureProxyFactory);
            size_t at = 0, edge = from;
            for (const auto& [e, combinedId] : features) {
                // The features were collected edge by edge, so a change of e starts the count
                // within the edge again. Features of the edges 7, 7, 9 go to read[7][0],
                // read[7][1] and read[9][0], the elements made for them above.
                if (e != edge) {
                    edge = e;
                    at = 0;
                }
                FeatureReferences& f = read[e][at++];
                f.found = lines.Read(combinedId, nullptr, f.references);
                // Takes what was reported since the previous Take, so the next feature starts with
                // an empty capture.
                f.reports = capture.Take();
            }
        } catch (...) {
            // Read again as it goes, where the failure and the reports before it come in their
            // place: what was reported here is dropped.
            capture.Take();
            ok = false;
        }
        // Reached after an exception as well. The ThreadReader that used the connection ended with
        // the try block, so the connection is free to go back.
        gdfReaders.Give(std::move(own));
        return ok;
    });
    // One failed part discards everything. An empty read[k] also stands for an edge without line
    // features, so the caller could not tell an unread edge from such a one.
    for (const char d : done)
        if (d == 0)
            return {};
    return read;
}

// Remembers the id for each ISO code it has looked up, whatever the lookup returned, so a code
// that occurs on many edges costs one query. An empty string gives 0 without a query.
uint8_t TMCHandlerFI::CountryOf(const std::string& iso3)
{
    if (iso3.empty())
        return 0;
    const auto known = m_countryOfIso3.find(iso3);
    if (known != m_countryOfIso3.end())
        return known->second;
    const uint8_t id = DbCountryCode::GetIdByISO3Code(iso3);
    m_countryOfIso3[iso3] = id;
    return id;
}

// Works on its own copy of the code, because CheckLocationCountry may replace country and table.
// The search for duplicates and the entry in m_locationTables below use the repaired values. False
// means refused or already present for this edge.
bool TMCHandlerFI::AddLocationCode(LocationCode code, NLCountryCode country)
{
    if (!CheckLocationCountry(code, country))
        return false;
    for (int i = 0; i < m_edgeLocationCodes.GetSize(); ++i)
        if (m_edgeLocationCodes[i] == code)
            return false;
    m_edgeLocationCodes.Add(code);
    for (int i = 0; i < m_locationTables.GetSize(); ++i)
        if (m_locationTables[i].m_countryCode == code.m_countryCode &&
            m_locationTables[i].m_locationTableNumber == code.m_locationTableNumber)
            return true;
    // Only country and table number were compared above; supplier and versions are placeholders
    // that ImportTable does not use for its lookup.
    m_locationTables.Add(CountryCodeElement(code.m_countryCode, code.m_locationTableNumber, 255, 0, 0));
    return true;
}

// Compares the code's country and table with the single table of the edge's country and, on a
// mismatch, looks for a repair. False is returned when the country has no record or not exactly
// one table; a mismatch without a repair is logged and the code is kept as it is.
bool TMCHandlerFI::CheckLocationCountry(LocationCode& code, NLCountryCode country)
{
    for (const uint32_t unchecked : kUncheckedCountries)
        if (uint32_t(country) == unchecked)
            return true;
    // Only successful lookups enter the cache, so a country that fails is queried and reported
    // again for each further code.
    auto cached = m_countryTables.find(country);
    if (cached == m_countryTables.end()) {
        dbCursor<DbCountryCode> countries;
        // Country numbers are one byte: a larger one has no record (and must not wrap onto one).
        if (uint32_t(country) > 0xFF || countries.select(dbQuery("m_id =", uint8_t(country))) == 0) {
            TmcLog()->Log(XLOG_PROGRESS,
                          "Error: can't find  NLCountryCode %d for LocationId %d with LocationCountryCode %d and "
                          "LocationTableNumber %d  !",
                          int(country), int(code.m_locationCode), code.m_countryCode, code.m_locationTableNumber);
            return false;
        }
        const DbCountryCode& record = *countries;
        // With no table or with several there is no single pair of numbers to compare the code
        // with, so the code is refused.
        if (record.m_locationTableArray.size() != 1) {
            AssertionFailed(kTMCHandlerFISource, 305);
            return false;
        }
        CountryCodeElement table(record.m_countryCodeTMC, record.m_locationTableArray[0].m_locationTableNumberTMC, 255,
                                 0, 0);
        cached = m_countryTables.emplace(country, table).first;
    }
    if (code.m_countryCode == cached->second.m_countryCode &&
        code.m_locationTableNumber == cached->second.m_locationTableNumber)
        return true;
    const RepairLocationId wanted(code.m_locationCode, code.m_countryCode, code.m_locationTableNumber, country, 0, 0);
    for (int i = 0; i < m_repairList.GetSize(); ++i)
        if (m_repairList[i] == wanted) {
            // Changes the caller's code in place. AddLocationCode then registers the repaired
            // table, so that one is imported instead of the table named in the text.
            code.m_countryCode = m_repairList[i].m_newCountryCode;
            code.m_locationTableNumber = m_repairList[i].m_newLocationTableNumber;
            return true;
        }
    TmcLog()->Log(XLOG_PROGRESS,
                  "Warning: can't repair LocationId %d with NLCountryCode %d, LocationCountryCode %d and "
                  "LocationTableNumber %d  !",
                  int(code.m_locationCode), int(country), code.m_countryCode, code.m_locationTableNumber);
    return true;
}

// Turns the codes collected for one edge into entries of their locations and empties the list. The
// duplicates have to go first, since AddEdgeToLocation writes to the database at once. False means
// a null edge or no codes.
bool TMCHandlerFI::AssignEdgeLocations(const dbReference<DbRoutingEdge>& edge, const dbRectangle& rect)
{
    if (edge.isNull()) {
        AssertionFailed(kTMCHandlerFISource, 335);
        return false;
    }
    if (m_edgeLocationCodes.GetSize() == 0)
        return false;
    if (m_edgeLocationCodes.GetSize() > 1)
        RemoveInternalDuplicates();
    for (int i = 0; i < m_edgeLocationCodes.GetSize(); ++i)
        AddEdgeToLocation(edge, m_edgeLocationCodes[i], rect);
    m_edgeLocationCodes.RemoveAll();
    return true;
}

// When a location code occurs both as internal and as not internal, the internal ones are removed;
// several of the same kind stay. Just the location code is compared. From 5 internal, 7 plus, 5
// minus, the first step meets the last code, removes position 0 and leaves 7 plus, 5 minus.
void TMCHandlerFI::RemoveInternalDuplicates()
{
    VyArray<LocationCode>& codes = m_edgeLocationCodes;
    int i = 0;
    while (i < codes.GetSize()) {
        // The flag is taken when the step for position i begins.
        const bool internal = IsInternal(codes[i]);
        bool restart = false;
        int j = 0;
        while (j < codes.GetSize()) {
            if (j == i || codes[j].m_locationCode != codes[i].m_locationCode) {
                ++j;
                continue;
            }
            if (!internal && IsInternal(codes[j])) {
                // The following code slides into position j, so j is not advanced, or that code
                // would be skipped. If j lies before i, the code of this step slides as well: with
                // i = 2 and j = 0 it is then at 1.
                codes.RemoveAt(j);
                if (j < i)
                    --i; // the code of the step moved up one place
                continue;
            }
            if (internal && !IsInternal(codes[j])) {
                // Removes the step's own code. The next one slides into position i, and restart
                // keeps i where it is so that this one gets its own step.
                codes.RemoveAt(i);
                restart = true;
                break;
            }
            ++j;
        }
        if (!restart)
            ++i;
    }
}

// Appends the edge to one side of the location named by the code and creates the location if the
// index does not know it. The edge's rectangle widens that of a known location and becomes that of
// a new one.
bool TMCHandlerFI::AddEdgeToLocation(const dbReference<DbRoutingEdge>& edge, const LocationCode& code,
                                     const dbRectangle& rect)
{
    if (edge.isNull()) {
        AssertionFailed(kTMCHandlerFISource, 388);
        return false;
    }
    DbLocationId::LocationEdge entry;
    entry.m_routingEdgeReference = edge;
    // True when the code's direction runs along the edge from A to B. With m_fromToEqualsAB set,
    // direction 1 gives true and 0 gives false; with it unset the line feature lies the other way
    // round, so 1 gives false and 0 gives true.
    entry.m_directionAB = code.m_fromToEqualsAB ? code.m_direction == 1 : code.m_direction != 1;
    entry.m_internalLocation = IsInternal(code);
    // An N code is thus an internal entry on the side to the next location, while internal codes
    // with a path direction other than N go to the other side.
    const bool toNext = code.m_pathDirection == kPathMinus || code.m_pathDirection == kPathN;

    if (!m_locationKeys)
        m_locationKeys = std::make_unique<TmcKeyIndex>(TmcKeyIndex::Read<DbLocationId>());
    const dbReference<DbLocationId> known(
        m_locationKeys->Find(code.m_locationCode, code.m_countryCode, code.m_locationTableNumber));
    // What an edge changes of a location it joins.
    static const dbFieldSet<DbLocationId> kEdges{"m_edgesToNext", "m_edgesFromPrevious", "m_rect"};
    DbLocationId location;
    if (!known.isNull() && load(known, location, kEdges)) {
        (toNext ? location.m_edgesToNext : location.m_edgesFromPrevious).append(entry);
        location.UniteRect(rect);
        // Writes the same three fields that were loaded; the remaining fields of location hold
        // defaults here and must not be written back.
        update(known, location, kEdges);
    } else {
        location.m_id = int32_t(code.m_locationCode);
        location.m_countryCode = code.m_countryCode;
        location.m_locationTableNumber = code.m_locationTableNumber;
        (toNext ? location.m_edgesToNext : location.m_edgesFromPrevious).append(entry);
        location.m_rect = rect;
        const dbReference<DbLocationId> made = insert(location);
        if (made.isNull()) {
            TmcLog()->Log(XLOG_PROGRESS, "Error : DbLocationId cannot inserted");
            AssertionFailed(kTMCHandlerFISource, 411);
        } else {
            // Without this entry the next edge with the same code would not find the location and
            // would insert a second record for it.
            m_locationKeys->Add(made.getOid(), code.m_locationCode, code.m_countryCode, code.m_locationTableNumber);
        }
    }
    // Counts assignments rather than edges: an edge with three codes adds 3.
    ++m_assignedEdgeCount;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Passes of one location table

bool TMCHandlerFI::ReadVersion(const std::string& folder)
{
    SetReaderFile(m_versionReader, folder, kDataSetsFile);
    if (!OpenTable(m_versionReader, "Error: can't open File %s for reading the Version !"))
        return false;
    VersionReader::LocationDataSetEntry entry;
    while (m_versionReader.ReadLine(entry))
        TmcLog()->Log(XLOG_PROGRESS, "Info: CountryCode %d, LocationTableNumber %d with Version %s",
                      entry.m_countryCode, entry.m_locationTableNumber, entry.m_version.c_str());
    m_versionReader.Close();
    // Called once the last line has been read, when the reader's count for the file is complete.
    NoteRefusedRows(m_versionReader);
    TmcLog()->Log(XLOG_PROGRESS, "Read Version from File %s", FileOf(m_versionReader).c_str());
    return true;
}

// Links each location of the offsets file to its neighbours in negative and positive direction.
// Neighbours are searched with the country and table of the row, so a link does not leave the
// table. Rows whose own location no edge has created are counted and passed over.
bool TMCHandlerFI::AddLocationOffsets(const std::string& folder)
{
    SetReaderFile(m_offsetReader, folder, kOffsetsFile);
    if (!OpenTable(m_offsetReader, "Error: can't open File for inserting the OffsetLocationId's !"))
        return false;
    static const dbFieldSet<DbLocationId> kOffsets{"m_negOffLocationId", "m_posOffLocationId"};
    // One index serves the whole pass, because the pass changes locations but adds none.
    const TmcKeyIndex locations = TmcKeyIndex::Read<DbLocationId>();
    OffsetLocationIdReader::LocationEntry row;
    while (m_offsetReader.ReadLine(row)) {
        const oid_t main = locations.Find(row.m_locationCode, row.m_countryCode, row.m_locationTableNumber);
        if (main == 0) {
            ++m_mainLocationsNotAdded;
            continue;
        }
        // Not loaded from the database: the update below writes just the two offset fields, and
        // both are set anew by each row. An offset code of 0, or one that is not found, therefore
        // stores a null reference in place of an earlier one.
        DbLocationId location;
        // Code 0 means that the row names no neighbour on this side and is not counted as left
        // out; a code that is given but not found is.
        if (row.m_negativeOffsetLocationCode != 0) {
            location.m_negOffLocationId = dbReference<DbLocationId>(
                locations.Find(row.m_negativeOffsetLocationCode, row.m_countryCode, row.m_locationTableNumber));
            if (location.m_negOffLocationId.isNull())
                ++m_negativeLocationsNotAdded;
        }
        if (row.m_positiveOffsetLocationCode != 0) {
            location.m_posOffLocationId = dbReference<DbLocationId>(
                locations.Find(row.m_positiveOffsetLocationCode, row.m_countryCode, row.m_locationTableNumber));
            if (location.m_posOffLocationId.isNull())
                ++m_positiveLocationsNotAdded;
        }
        update(dbReference<DbLocationId>(main), location, kOffsets);
    }
    m_offsetReader.Close();
    NoteRefusedRows(m_offsetReader);
    return true;
}

// Reads the names first, since the rows of both files refer to them by id, then the segments, then
// the roads. The first step that fails ends the method, so without a readable segments file the
// roads are not read either.
bool TMCHandlerFI::InsertLinearReferences(const std::string& folder)
{
    if (!ReadNames(folder))
        return false;
    m_linearReferenceReader.SetDirectory(MrString(folder.c_str()));
    // One reader serves both files, so the least number of columns has to be set before each of
    // them: 11 for segments, 12 for roads.
    m_linearReferenceReader.SetMinimumColumns(11);
    if (!InsertLinearReferencesFromFile(kSegmentsFile))
        return false;
    m_linearReferenceReader.Close();
    m_linearReferenceReader.SetMinimumColumns(12);
    return InsertLinearReferencesFromFile(kRoadsFile);
}

bool TMCHandlerFI::ReadNames(const std::string& folder)
{
    SetReaderFile(m_nameIdReader, folder, kNamesFile);
    const bool read = m_nameIdReader.ReadFile();
    // Noted before the result is returned, so rows refused in a names file that failed to read are
    // counted too.
    NoteRefusedRows(m_nameIdReader);
    return read;
}

// Adds the reader's count as it stands, so it must be called once per file read; a second call
// would count the same rows twice. The text of the first refused row is kept for the whole run,
// because m_refusedRows is 0 only until then.
void TMCHandlerFI::NoteRefusedRows(const LocationTableReader& reader)
{
    if (reader.RefusedRows() == 0)
        return;
    if (m_refusedRows == 0)
        m_firstRefused = reader.FirstRefused();
    m_refusedRows += uint32_t(reader.RefusedRows());
}

// Callers ask only for ids other than 0, as 0 in a row means that it gives no name.
std::string TMCHandlerFI::NameOf(uint32_t nameId)
{
    if (const std::string* name = m_nameIdReader.FindName(nameId))
        return *name;
    // Reported; the name stays empty.
    AssertionFailed(kTMCHandlerFISource, 497);
    return std::string();
}

// The result is the type times 100 plus the subtype where that subtype is listed, otherwise the
// plain hundred: 1 and 3 give 103, 1 and 9 give 100, 6 and 2 give 602, 4 and 1 give 400. known
// speaks of the type alone; an unlisted subtype is not reported.
uint16_t TMCHandlerFI::LinearReferenceType(uint8_t tcd, uint8_t stcd, bool& known)
{
    known = true;
    switch (tcd) {
    case 1:
        return stcd >= 1 && stcd <= 4 ? uint16_t(100 + stcd) : 100;
    case 2:
    case 6:
        return stcd == 1 || stcd == 2 ? uint16_t(tcd * 100 + stcd) : uint16_t(tcd * 100);
    case 3:
    case 4:
    case 5:
        return uint16_t(tcd * 100);
    default:
        known = false;
        return 0;
    }
}

// Same scheme as LinearReferenceType with the ranges for points: 1 and 15 give 115, 1 and 16 give
// 100, 3 and 47 give 347, 3 and 48 give 300. A type outside 1 to 3 sets known to false, and the
// caller then leaves the stored type alone.
int32_t TMCHandlerFI::PointLocationType(uint8_t tcd, uint8_t stcd, bool& known)
{
    known = true;
    switch (tcd) {
    case 1:
        return stcd >= 1 && stcd <= 15 ? 100 + stcd : 100;
    case 2:
        return stcd == 1 || stcd == 2 ? 200 + stcd : 200;
    case 3:
        return stcd >= 1 && stcd <= 47 ? 300 + stcd : 300;
    default:
        known = false;
        return 0;
    }
}

// Relies on InsertLinearReferences having set the directory and the least number of columns and
// having loaded the names. Each row the reader delivers becomes a new record; no search is made
// for one with the same key.
bool TMCHandlerFI::InsertLinearReferencesFromFile(const char* fileName)
{
    m_linearReferenceReader.SetFileName(MrString(fileName));
    if (!OpenTable(m_linearReferenceReader, "Error: can't open File %s for inserting the DbLinearReferences !"))
        return false;
    LinearReferenceReader::LinearReferenceEntry row;
    int count = 0;
    while (m_linearReferenceReader.ReadLine(row)) {
        if (row.m_locationCode == 0)
            AssertionFailed(kTMCHandlerFISource, 560);
        DbLinearReference reference;
        reference.m_id = int32_t(row.m_locationCode);
        reference.m_countryCode = row.m_countryCode;
        reference.m_locationTableNumber = row.m_locationTableNumber;
        if (row.m_firstNameId != 0)
            reference.m_firstName = NameOf(row.m_firstNameId);
        if (row.m_secondNameId != 0)
            reference.m_secondName = NameOf(row.m_secondNameId);
        reference.m_roadName = row.m_roadNumber;
        if (row.m_roadNameId != 0)
            reference.m_additionalRoadName = NameOf(row.m_roadNameId);
        // Rows of another class are logged and still stored, with m_type as DbLinearReference
        // initialises it. An unknown type within class L is stored as 0.
        if (row.m_class == 'L') {
            bool known = false;
            reference.m_type = LinearReferenceType(row.m_type, row.m_subtype, known);
            if (!known)
                TmcLog()->Log(XLOG_PROGRESS, "Unknown Type %d in class-Type %c ('L')", row.m_type, 'L');
        } else {
            TmcLog()->Log(XLOG_PROGRESS, "Unknown class-Type %c", row.m_class);
        }
        if (insert(reference).isNull()) {
            TmcLog()->Log(XLOG_PROGRESS, "Error : DbLinearReference cannot inserted");
            AssertionFailed(kTMCHandlerFISource, 583);
        }
        ++count;
    }
    m_linearReferenceReader.Close();
    NoteRefusedRows(m_linearReferenceReader);
    TmcLog()->Log(XLOG_PROGRESS, "Inserted %d DbLinearReferences from File %s", count,
                  FileOf(m_linearReferenceReader).c_str());
    return true;
}

// Fills coordinate, name, type and linear reference of locations that exist already; rows for
// others are counted and passed over. It needs the names and linear references that
// InsertLinearReferences has loaded and stored for the same table.
bool TMCHandlerFI::AddPointData(const std::string& folder)
{
    SetReaderFile(m_pointsReader, folder, kPointsFile);
    if (!OpenTable(m_pointsReader, "Error: can't open File for adding the LinearReferences in DbLocationId!"))
        return false;
    static const dbFieldSet<DbLocationId> kPointFields{"m_locationCoordinate", "m_locationName", "m_type",
                                                       "m_linearReference"};
    const TmcKeyIndex locations = TmcKeyIndex::Read<DbLocationId>();
    // Read after the references of this table were inserted; an index built earlier would not
    // contain them.
    const TmcKeyIndex linearReferences = TmcKeyIndex::Read<DbLinearReference>();
    LocationPointsReader::LocationPointEntry row;
    while (m_pointsReader.ReadLine(row)) {
        if (row.m_locationCode == 0)
            AssertionFailed(kTMCHandlerFISource, 611);
        const dbReference<DbLocationId> ref(
            locations.Find(row.m_locationCode, row.m_countryCode, row.m_locationTableNumber));
        DbLocationId location;
        // Loaded first, unlike in AddLocationOffsets, because a row may leave some of the four
        // fields unset and these have to keep their stored values through the update below.
        if (ref.isNull() || !load(ref, location, kPointFields)) {
            ++m_linearReferencesNotAdded;
            continue;
        }
        // The conversion is made only for degrees that are in range. Otherwise the stored
        // coordinate stays, and the rest of the row is still used.
        if (GeoPosition::IsOnEarth(row.m_latitude, row.m_longitude)) {
            MercatorPosition position;
            position.SetFromDegrees(row.m_latitude, row.m_longitude);
            location.m_locationCoordinate = DbCoord(position.m_x, position.m_y);
        } else {
            TmcLog()->Log(XLOG_PROGRESS, "Error: coordinate %g, %g of location %d in File %s line %d is out of range",
                          row.m_longitude, row.m_latitude, int(row.m_locationCode), FileOf(m_pointsReader).c_str(),
                          m_pointsReader.GetLineNumber());
        }
        // Id 0 leaves the stored name as it is, whereas an id that is not among the names empties
        // it.
        if (row.m_firstNameId != 0) {
            if (const std::string* name = m_nameIdReader.FindName(row.m_firstNameId)) {
                location.m_locationName = *name;
            } else {
                TmcLog()->Log(XLOG_PROGRESS, "Error: can't find Name Id %d for location %d ", int(row.m_firstNameId),
                              int(row.m_locationCode));
                AssertionFailed(kTMCHandlerFISource, 634);
                location.m_locationName.clear();
            }
        }
        // Only class P sets a type. Class A passes without a message and keeps the stored type;
        // other classes are logged.
        if (row.m_class == 'P') {
            bool known = false;
            const int32_t type = PointLocationType(row.m_type, row.m_subtype, known);
            if (known)
                location.m_type = type;
            else
                TmcLog()->Log(XLOG_PROGRESS, "Unknown Type %d in class-Type %c ('P')", row.m_type, 'P');
        } else if (row.m_class != 'A') {
            TmcLog()->Log(XLOG_PROGRESS, "Unknown class-Type %c", row.m_class);
        }
        // The segment goes before the road: segment 45 and road 812 give 45, segment 0 and road
        // 812 give 812. Both kinds are stored as DbLinearReference, so one index serves for
        // either.
        const uint32_t lineId = row.m_segmentLocationCode != 0 ? row.m_segmentLocationCode : row.m_roadLocationCode;
        if (lineId == 0) {
            TmcLog()->Log(
                XLOG_PROGRESS,
                "Warning: LocationId %d with CountryCode %d and LocationTableNumber %d has no segment_id and no "
                "road_id !",
                int(row.m_locationCode), row.m_countryCode, row.m_locationTableNumber);
        } else {
            // Searched with the country and table of the row, as the codes are unique only
            // together with these. When nothing is found the stored reference stays.
            const oid_t line = linearReferences.Find(lineId, row.m_countryCode, row.m_locationTableNumber);
            if (line != 0)
                location.m_linearReference = dbReference<DbLinearReference>(line);
            else
                TmcLog()->Log(
                    XLOG_PROGRESS,
                    "Error: can't find DbLinearReference with id %d CountryCode %d and LocationTableNumber %d!",
                    int(lineId), row.m_countryCode, row.m_locationTableNumber);
        }
        update(ref, location, kPointFields);
    }
    m_pointsReader.Close();
    NoteRefusedRows(m_pointsReader);
    return true;
}

// Sets the flag in the first country record that has this TMC country code and a table with this
// number. False when there is none; ImportTable logs that and goes on.
bool TMCHandlerFI::SetStartTmcExportFlag(uint8_t countryCode, uint8_t tableNumber)
{
    dbCursor<DbCountryCode> countries(dbCursorForUpdate);
    if (countries.select(dbQuery("m_countryCodeTMC =", countryCode,
                                 " and exists j:(m_locationTableArray[j].m_locationTableNumberTMC =", tableNumber,
                                 ")")) == 0)
        return false;
    DbCountryCode& country = *countries;
    for (DbLocationTable& table : country.m_locationTableArray)
        if (table.m_locationTableNumberTMC == tableNumber) {
            table.m_startTMCExport = true;
            // Writes the changed record back through the cursor, which was opened for update for
            // this purpose; setting the flag alone changes just the copy in memory.
            countries.update();
            return true;
        }
    // The query selected the record because it contains this table number, so the loop should have
    // returned; getting here means that query and record disagree.
    AssertionFailed(kTMCHandlerFISource, 680);
    return false;
}
