#include "ImportFD/ImportFDTA/POIFDTA/POIHandlerFDTA.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/DatabaseGDF/DbPointFeature.h"
#include "DatabaseInterface/ProDatabase/DbReaderShelf.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "Import/POIFI/PendingPOIs.h"
#include "ImportFD/ImportFDTA/POIFDTA/POIAdminHandlerFDTA.h"
#include "ImportFD/ImportFDTA/POIFDTA/POITypeResolverManagerFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/WorkerPool.h"
#include "VyCommon/XLogger.h"

namespace {

const char* const kPOIHandlerFDTASource = "POIHandlerFDTA";
constexpr uint16_t kPOIHandlerFDTAPointOnLine = 1022;

std::string Latin1FDTA(const QString& text)
{
    return text.toLatin1().toStdString();
}

// What the reading of one point feature gives, on any thread: the texts of its attributes and,
// for each of its 1022 uses in order, the road of the relationship (null when it cannot be read
// or has another shape) with what the POI takes from it (unread when it cannot be read); with
// the assertions each part reported, to be reported in order by the thread that makes the POI.
struct ReadPoint {
    oid_t id = 0;
    DbPointFeature record; // the fields of POIHandlerFI::GdfPointFields
    std::string officialName, streetName, houseNumber, telephone, brand, cityName;
    bool nationalImportance = false;
    int32_t foodType = -1;
    AssertionRecords decoded;
    struct Use {
        dbReference<DbLineFeature> line;
        bool read = false; // road holds the line's fields
        POIHandlerFI::GdfLine road;
        AssertionRecords reported;
    };
    std::vector<Use> roads;
    std::exception_ptr error; // the read failed here; nothing after it was read
};

// Point features are read in chunks of this many, several chunks at a time on the worker pool.
constexpr size_t kChunk = 2048;

void ReadPoints(std::vector<ReadPoint>& chunk)
{
    PointFeatureProxyFDTA proxy;
    AssertionRecorder recorder;
    for (ReadPoint& p : chunk) {
        try {
            if (!load(dbReference<DbPointFeature>(p.id), p.record, POIHandlerFI::GdfPointFields())) {
                p.id = 0; // gone: nothing to make
                continue;
            }
            proxy.ResetCache();
            DbPointFeature copy = p.record;
            proxy.m_cursor.adopt(p.id, copy);
            p.officialName = Latin1FDTA(proxy.GetOfficialNameText());
            p.streetName = Latin1FDTA(proxy.GetStreetName());
            p.houseNumber = Latin1FDTA(proxy.GetHouseNumber());
            p.telephone = Latin1FDTA(proxy.GetTelephone());
            p.nationalImportance = proxy.HasNationalImportance();
            p.brand = Latin1FDTA(proxy.GetBrandName());
            p.foodType = proxy.GetResolverCode();
            p.cityName = Latin1FDTA(proxy.GetCityName());
            p.decoded = recorder.Take();
            for (const DbRelationshipUse& use : p.record.m_usedInRelationship) {
                if (use.m_relationshipCode != kPOIHandlerFDTAPointOnLine)
                    continue;
                ReadPoint::Use road;
                if (!ReadPointLineRelationshipFDTA(use, kPOIHandlerFDTASource, 161, road.line))
                    road.line = dbReference<DbLineFeature>();
                else
                    road.read = POIHandlerFI::ReadGdfLine(road.line, road.road);
                road.reported = recorder.Take();
                p.roads.push_back(std::move(road));
            }
        } catch (...) {
            // Everything reported for the point before the failure comes before it.
            p.error = std::current_exception();
            for (const ReadPoint::Use& road : p.roads)
                p.decoded.insert(p.decoded.end(), road.reported.begin(), road.reported.end());
            p.roads.clear();
            const AssertionRecords late = recorder.Take();
            p.decoded.insert(p.decoded.end(), late.begin(), late.end());
            return;
        }
    }
}

} // namespace

bool POIHandlerFDTA::ImportGdfPOIs()
{
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_INPUT_FILES, "... importing GDF");
    try {
        // The point features are streamed through a connection of their own, without a memory
        // map of the GDF file (the file is read once and need not stay resident), and read on
        // the worker pool, each chunk through its own connection; the POIs are made here, in
        // stream order.
        ProDatabase* gdf = DbPointFeature::GetDatabase();
        std::unique_ptr<ProDatabase> reader = gdf != nullptr ? gdf->OpenReader(kGdfReaderPages) : nullptr;
        std::optional<ProDatabase::ThreadReader> route;
        if (reader)
            route.emplace(*gdf, *reader);
        // Read-only connections to the GDF file (with the small page cache of a reader) for the
        // chunks being read, one per chunk in hand: at most one per worker.
        DbReaderShelf shelf(reader ? gdf : nullptr);
        WorkerPool& pool = WorkerPool::Shared();
        const size_t inFlight = reader ? std::max<size_t>(2, size_t(pool.Threads()) * 2) : 1;

        POITypeResolverManagerFDTA resolvers;
        uint64_t withoutRoad = 0;
        PendingPOIs pending;

        struct Chunk {
            std::vector<ReadPoint> points;
            std::future<void> done;
        };
        std::deque<Chunk> chunks;
        const InFlightWait wait(chunks, [](Chunk& c) -> std::future<void>& { return c.done; });
        auto submit = [&](std::vector<ReadPoint>&& points) {
            chunks.push_back(Chunk{std::move(points), {}});
            std::vector<ReadPoint>* mine = &chunks.back().points;
            if (!reader) {
                // One connection only (a database in memory): read here.
                ReadPoints(*mine);
                return;
            }
            chunks.back().done = pool.Submit([mine, gdf, &shelf] {
                std::unique_ptr<ProDatabase> own = shelf.Take();
                if (!own)
                    throw dbException(dbException::NotOpened, "the GDF database cannot be read by a second connection");
                {
                    const ProDatabase::ThreadReader through(*gdf, *own);
                    ReadPoints(*mine);
                }
                shelf.Give(std::move(own));
            });
        };
        auto make = [&](ReadPoint& read) {
            if (read.id == 0)
                return;
            const DbPointFeature* point = &read.record;
            DbPOI& poi = pending.Next();
            poi.m_exportZone = point->m_exportZone;
            if (point->m_rect.lowX() != point->m_rect.highX())
                AssertionFailed(kPOIHandlerFDTASource, 96);
            if (point->m_rect.lowY() != point->m_rect.highY())
                AssertionFailed(kPOIHandlerFDTASource, 97);
            poi.m_position = DbCoord(point->m_rect.lowX(), point->m_rect.lowY());
            ReportAssertions(read.decoded);
            if (read.error)
                std::rethrow_exception(read.error);
            poi.m_officialName = std::move(read.officialName);
            poi.m_streetName = std::move(read.streetName);
            poi.m_houseNumber = std::move(read.houseNumber);
            poi.m_telephone = std::move(read.telephone);
            poi.m_nationalImportance = read.nationalImportance;
            poi.m_cityName = std::move(read.cityName);

            uint8_t country = 0;
            for (ReadPoint::Use& use : read.roads) {
                ReportAssertions(use.reported);
                if (use.line.isNull() || !use.read)
                    continue;
                const GdfRoad& road = FindGdfRoad(use.line, std::move(use.road));
                poi.m_edge = road.edge;
                uint8_t id = 0;
                const uint32_t found = FindCountryByIso3(road.iso3, id);
                if (found != 1)
                    log->Log(XLOG_INPUT_FILES,
                             "not exact one country code for LF (feature ID = %llu, country code = %s)",
                             static_cast<unsigned long long>(road.lineId), road.iso3.c_str());
                if (found >= 1)
                    country = id;
            }
            if (country == 0) {
                log->Log(XLOG_PROGRESS, "POI without 1022 Relationship %llu.",
                         static_cast<unsigned long long>(point->m_combinedPointFeatureId));
                ++withoutRoad;
                return;
            }
            poi.m_countryCode = country;
            {
                const std::unique_ptr<POIAdminHandlerFI> admin(CreatePOIAdminHandlerFDTA(country));
                admin->AssignAdministrativeFromFeature(poi, *point);
            }
            poi.m_type = uint16_t(resolvers.Resolve(uint32_t(point->m_featureClassCode), poi.m_officialName.c_str(),
                                                    read.brand.c_str(), -1, country, read.foodType));
            if (poi.m_administrative.isNull())
                log->Log(XLOG_INPUT_FILES, "POI has no admin (type=%d, name=%s, city=%s)", int(poi.m_type),
                         poi.m_officialName.c_str(), poi.m_cityName.c_str());
            if (!poi.m_edge.isNull())
                poi.m_streetName.clear();
            m_statistics.Count(poi);
            pending.Keep();
        };
        // The routing edges of the POIs' roads are read on the pool from the first POI on, while
        // this thread streams the points (the GDF database alone) and the workers read them;
        // the POIs are made once they are in (from here on this thread uses the cluster database).
        std::optional<GdfRoadsAhead> roadsAhead;
        auto finishOldest = [&]() {
            PrepareGdfRoads();
            Chunk& oldest = chunks.front();
            if (oldest.done.valid())
                oldest.done.get();
            for (ReadPoint& read : oldest.points)
                make(read);
            chunks.pop_front();
        };

        // The stream gives the feature classes alone: the records are read with the chunks.
        static const dbFieldSet<DbPointFeature> kClass{"m_featureClassCode"};
        const std::unique_ptr<dbStream<DbPointFeature>> points = StreamGdfPointFeatures(kClass);
        std::vector<ReadPoint> next;
        next.reserve(kChunk);
        while (DbPointFeature* read = points->next()) {
            if (!resolvers.HasResolver(uint32_t(read->m_featureClassCode)))
                continue;
            if (!roadsAhead)
                roadsAhead.emplace(*this);
            next.emplace_back();
            next.back().id = points->currentId();
            if (next.size() == kChunk) {
                submit(std::move(next));
                next = {};
                next.reserve(kChunk);
                while (chunks.size() >= inFlight)
                    finishOldest();
            }
        }
        if (!next.empty())
            submit(std::move(next));
        while (!chunks.empty())
            finishOldest();
        pending.Flush();
        SummarizeGdfPOIs("GDF points (no road of a known country)", withoutRoad);
    } catch (const dbException& ex) {
        log->Log(XLOG_ERROR, "ERROR: The GDF POIs cannot be imported: %s", ex.what());
        return false;
    }
    return true;
}
