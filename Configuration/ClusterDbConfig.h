#ifndef CONFIGURATION_CLUSTERDBCONFIG_H
#define CONFIGURATION_CLUSTERDBCONFIG_H

// How the cluster database is built: the import steps, the side files of the import, the POI
// input files, the TMC location-table catalogue and the phoneme file lists.
//
// Invariants:
//  1. After SetDefaults the catalogue holds exactly the built-in entries (174), whatever it held
//     before; one entry per (TMC country code, table number, supplier, major, minor).
//  2. Every folder string of the catalogue is owned by the catalogue and freed by
//     ClearLocationTables (and so by SetDefaults and the destructor).
//  3. Every built-in phoneme file path begins with the phoneme data root (a list the run's
//     settings name holds their paths, relative ones below that root; see RunSettings.h).
//
// The built-in folders (TMC tables, phoneme files, postal-code products, hotel and
// public-transport files) are resolved against the data roots of Configuration/DataRoots.h, which
// are installation settings; nothing points to a network share by default.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Configuration/CountryCodeElement.h"
#include "Configuration/POICsv/ImportFileSettings.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/MrString.h"
#include "VyCommon/Strings/VyString.h"
#include "VyCommon/VyContainer/VyArray.h"

class ClusterDbConfig {
public:
    ClusterDbConfig();
    ClusterDbConfig(const ClusterDbConfig&) = delete;
    ClusterDbConfig& operator=(const ClusterDbConfig&) = delete;
    virtual ~ClusterDbConfig();

    // Restores every built-in value: the TMC catalogue, the step switches, the side files and
    // the phoneme lists. The GDF database name and the input files are left as they are.
    void SetDefaults();

    MrString GetGdfDatabaseName() const { return m_gdfDatabaseName; }
    void SetGdfDatabaseName(const MrString& name) { m_gdfDatabaseName = name; }

    VyArray<ImportFileSettings> GetImportFiles() const;
    void SetImportFiles(const VyArray<ImportFileSettings>& files);

    // --- TMC location-table catalogue ---
    // Stores a copy of the folder under the key (an existing value for the same key is replaced).
    void AddLocationTable(const CountryCodeElement& key, const MrString& folder);
    // True and the catalogue's folder string (owned by the catalogue) for the exact key. On a
    // miss false; when a table with the same country code and number exists under another
    // supplier or release, the miss is reported (assertion and error line).
    bool GetLocationTablePath(const CountryCodeElement& key, MrString*& folder);
    // True and the catalogue's version text of the first entry equal to the key (the key's own
    // version text is ignored); false when none is equal.
    bool FindLocationTablePath(const CountryCodeElement& key, MrString& versionText) const;
    // Deletes every folder string and empties the catalogue.
    void ClearLocationTables();
    // Number of catalogue entries.
    uint32_t GetLocationTableCount() const;
    // Visits the entries in iteration order.
    template <typename F> void ForEachLocationTable(F visit) const
    {
        for (const auto& bucket : m_catalogue) {
            for (const auto& e : bucket) {
                visit(e.first, *e.second);
            }
        }
    }

    // --- phoneme files ---
    void SetPhonemFiles(uint8_t countryCode, const VyArray<VyString>& files);
    bool GetPhonemFiles(uint8_t countryCode, VyArray<VyString>& files) const;
    VyString GetPhonemFolder() const { return m_phonemFolder; }

    // --- settings read directly by the driver, the factories and the import handlers ---
    int32_t m_numRoutingLayers;
    bool routing_guidance;
    bool geocoding;
    bool geocoding_hierarchy;
    bool poi;
    bool map;
    bool tmc;
    bool global_elements;
    bool delete_existing_db;
    bool no_db_buffering;
    bool use_postal_codes_NL;
    MrString m_postalCodeFileNL;
    bool use_postal_codes_UK;
    MrString m_postalCodeFileUK;
    MrString m_postalCodeFileNI;
    bool m_importGdfPois;
    bool m_importAldiList;
    bool m_importHotelList;
    MrString m_hotelPropertyFile;
    bool m_mapFromGdf;
    bool m_publicTransport;
    MrString m_publicTransportFile;
    bool phonemes;
    // Set when the run's settings named phoneme files: each of them must then open, or the
    // phoneme import fails (a file of the built-in lists that does not open is logged and
    // skipped). Cleared by SetDefaults.
    bool m_phonemFilesNamed = false;
    // The area restriction of the import: when set, only the features overlapping the mercator
    // rectangle are read. Off by default.
    bool m_useImportRect = false;
    dbRectangle m_importRect;
    // Set by a run that turns the geocoding and map drawing imports on for any GDF data by
    // itself (the console's -g): where the data's flavour has no such import, the step and its
    // block are left out with a line saying so. Off, a missing import fails the run.
    bool m_leaveOutMissingImports = false;

    static constexpr uint32_t kCatalogueBuckets = 17;

private:
    using CatalogueEntry = std::pair<CountryCodeElement, std::unique_ptr<MrString>>;

    MrString m_gdfDatabaseName;
    std::array<std::vector<CatalogueEntry>, kCatalogueBuckets> m_catalogue;
    VyString m_phonemFolder;
    std::map<uint8_t, VyArray<VyString>> m_phonemFiles;
    VyArray<ImportFileSettings> m_importFiles;
};

#endif
