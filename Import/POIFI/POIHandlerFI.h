// Format-independent POI import step: fills the DbPOI table from the GDF POIs (flavour slot), the
// store list, the hotel property file and every POI CSV file of the command line, then clusters
// all POIs and commits the cluster database. The POIs of the CSV files wait in a staging
// (POIStaging) until the clustering, which writes each of their rows once, with its cluster.
//
// Result of Run: true when every switched-on source was read and the POI clusters were built and
// committed; false when a CSV file is valid in neither format, a switched-on store-list or hotel
// file is missing or malformed, or the clustering failed. Nothing is committed by a failed step.
#pragma once

#include <cstdint>
#include <map>

#include "Configuration/POICsv/ImportFileSettings.h"
#include "VyCommon/VyContainer/VyArray.h"

class ClusterDbConfig;
class DbPOI;

class POIHandlerFI {
public:
    // Counters of imported POIs, printed by the flavours' GDF POI import.
    class Statistics {
    public:
        virtual ~Statistics() = default;
        void Count(const DbPOI& poi);
        void Print() const;

        uint32_t m_real = 0;
        uint32_t m_virtual = 0;
        uint32_t m_edgeReferences = 0;
        uint32_t m_officialNames = 0;
        uint32_t m_streetNames = 0;
        uint32_t m_houseNumbers = 0;
        uint32_t m_smallHouseNumbers = 0;
        uint32_t m_alphanumericHouseNumbers = 0;
        uint32_t m_telephoneNumbers = 0;
        std::map<uint32_t, uint32_t> m_realPerType; // ascending type order
        std::map<uint32_t, uint32_t> m_virtualPerType;
    };

    POIHandlerFI();
    virtual ~POIHandlerFI();
    // Imports the POIs of the GDF database; the base has none.
    virtual bool ImportGdfPOIs() { return true; }

    void SetImportFiles(const VyArray<ImportFileSettings>& files);
    void SetClusterDbConfig(ClusterDbConfig* config) { m_config = config; }
    // Location of the store-list file; default: the setting "StoreListFile" of the data paths
    // ("extern\ALDI\POI_Europe\Daten-Aldi-europa.csv" under the data root).
    void SetStoreListFile(const std::string& path) { m_storeListFile = path; }
    std::string GetStoreListFile() const;

    bool Run();

    Statistics& GetStatistics() { return m_statistics; }

protected:
    Statistics m_statistics;
    VyArray<ImportFileSettings> m_importFiles;
    ClusterDbConfig* m_config = nullptr;
    std::string m_storeListFile;
};
