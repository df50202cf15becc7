// ExportController: writes one QVF map file from the cluster database.
//
// Invariants:
//  1. The map file is written under a temporary name of its own beside the target
//     ("<target>.<process id>-XXXXXX.tmp", created exclusively, see TempMapFile) and renamed
//     onto the target only when every step succeeded; every other way out removes the
//     temporary file and leaves an existing target untouched. A target that exists and is no
//     regular file (nor a link to one) is refused; a link is written through.
//  2. Run returns true only when the file is in place: a failed create, write, seek, close or
//     rename, a failing block exporter and an unknown export mode all give false after their
//     log line.
//  3. The same input gives the same bytes; only the creation time at 0x164 differs.
//
// Steps (CreateQVF): header and section table placeholders (728 bytes; 712 in form 32), index pass 1 of the
// exporters in the order routing and guidance, map drawing, POI (each writes or reserves its
// index nodes in the index block behind the section table), the blocks routing and guidance,
// road names, map drawing, geocoding and TMC, POIs, index pass 2 (rewrites index nodes only),
// header and section table again at offset 0, close, rename, statistics.
//
// The geocoding block is written when it is switched on and the cluster database holds the
// geocoding import's address data (GeocodingExporter.h); its TMC part (switch tmc) only with it.
// A block whose writer the run lacks is written as switched off: no bytes, no "starts at" line, 0
// in the statistics; a warning names each one that was switched on. Every block exporter with index trees goes through the same
// three passes (RunIndexPass1, its block writer, its pass 2).
#ifndef QVF_EXPORTCONTROLLER_H
#define QVF_EXPORTCONTROLLER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Export/Common/QVFBlockExporter.h"
#include "Export/Common/QVFFileLayout.h"
#include "Export/Common/QVFSection.h"
#include "VyCommon/MrString.h"

class AppConfig;
class DbClusterConfig;
class File;
class RoadNamesExporter;
class WorkerPool;

class ExportController {
public:
    using BlockFactory = std::function<std::unique_ptr<QVFBlockExporter>()>;

    ExportController();
    virtual ~ExportController();
    ExportController(const ExportController&) = delete;
    ExportController& operator=(const ExportController&) = delete;

    void SetAppConfig(AppConfig* config) { m_appConfig = config; }
    void SetClusterConfig(DbClusterConfig* config) { m_clusterConfig = config; }
    // Replaces the factory of the POI block exporter (null result: block not available).
    void SetPOIExporterFactory(BlockFactory factory) { m_poiFactory = std::move(factory); }
    void SetRoutingExporterFactory(BlockFactory factory) { m_routingFactory = std::move(factory); }
    void SetMapExporterFactory(BlockFactory factory) { m_mapFactory = std::move(factory); }
    // On-board code of a country's default language, for the road-name clusters (default: 0).
    void SetRoadNameLanguageSource(std::function<uint8_t(uint8_t)> source) { m_roadNameLanguage = std::move(source); }
    // The workers of the road-name block; null: the shared pool of the run.
    void SetRoadNameWorkerPool(WorkerPool* pool) { m_roadNamePool = pool; }
    // Fixes the creation time stored at 0x164 (reproducible files); default: the clock.
    void SetCreationTime(uint32_t seconds)
    {
        m_fixedCreationTime = seconds;
        m_haveFixedCreationTime = true;
    }

    // Header form of the files written: 36 (the default) or 32; any other number keeps the form.
    // Returns whether the number is known.
    bool SetFormatVersion(uint32_t version);
    const QVFFileLayout::HeaderForm& GetHeaderForm() const { return m_form; }

    // Writes the map file of the configured export mode; true when the file is in place.
    bool Run();
    // Writes one map file at path; headerName goes to 0x0AC (form 36: without folders); writeTmc lets the TMC part be
    // written when its switch is on.
    bool CreateQVF(const MrString& path, const MrString& headerName, bool writeTmc);

    // Last component of a path (after the last '/' or '\').
    static MrString LastPathComponent(const MrString& path);

    // True when the last run failed because the map file could not be created at all.
    bool CreateFailed() const { return m_createFailed; }

    const uint8_t* GetHeader() const { return m_header; }
    const uint8_t* GetSectionTable() const { return m_sectionTable; }

private:
    void InitFileHeader(const MrString& headerName);
    bool CreateIndexesPass1();
    bool RunIndexPass1(QVFBlockExporter& exporter);
    bool CreateIndexesPass2();
    bool WriteRoutingBlock();
    bool WriteRoadNameBlock();
    // The road-name writer of this run, set up for the file and the run's zones.
    RoadNamesExporter& RoadNames();
    bool WriteMapBlock();
    bool WriteGeocodingBlock(bool writeTmc);
    bool WritePoiBlock();
    bool WriteImage(const uint8_t* bytes, uint32_t size);
    bool Position(uint64_t& pos);
    void PrintStatistics(uint64_t total);
    void SetHeaderU32(uint32_t pos, uint32_t v);
    bool BlockOn(bool configured, bool available, const char* name);

    // File positions taken just before each part is written.
    uint64_t m_indexStart = 0;
    uint64_t m_routingStart = 0;
    uint64_t m_roadNameStart = 0;
    uint64_t m_mapStart = 0;
    uint64_t m_geocodingStart = 0;
    uint64_t m_poiStart = 0;

    AppConfig* m_appConfig = nullptr;
    File* m_file = nullptr; // the open temporary map while CreateQVF runs; owned by its TempMapFile
    QVFFileLayout::HeaderForm m_form = QVFFileLayout::kForm36;
    uint8_t m_header[QVFFileLayout::kHeaderSize] = {}; // the first m_form.headerSize bytes are written
    DbClusterConfig* m_clusterConfig = nullptr;
    uint8_t m_sectionTable[QVFFileLayout::kSectionTableSize] = {};

    std::unique_ptr<QVFBlockExporter> m_routingExporter;
    BlockFactory m_routingFactory;
    std::unique_ptr<QVFBlockExporter> m_mapExporter;
    BlockFactory m_mapFactory;
    std::unique_ptr<QVFBlockExporter> m_poiExporter;
    BlockFactory m_poiFactory;
    std::function<uint8_t(uint8_t)> m_roadNameLanguage;
    WorkerPool* m_roadNamePool = nullptr;
    // The road-name writer, made before the routing block so that block's workers build its
    // clusters beside their own; while CreateQVF runs.
    std::unique_ptr<RoadNamesExporter> m_roadNames;
    // Road-name sections per routing cluster (OnBClusterID), filled by the road-name export.
    std::map<uint32_t, QVFSection> m_routingClusterSections;
    std::vector<uint32_t> m_exportZones;

    // Effective block switches of the run (configured and available).
    bool m_routingOn = false;
    bool m_roadNamesOn = false;
    bool m_mapOn = false;
    bool m_geocodingOn = false;
    bool m_tmcOn = false;
    bool m_poiOn = false;

    bool m_haveFixedCreationTime = false;
    uint32_t m_fixedCreationTime = 0;
    bool m_writeFailed = false;
    bool m_createFailed = false;
    MrString m_tempPath;
};

#endif
