/*
 * Keeps what the import of the cluster database needs: step switches, side file paths, a catalogue
 * of location-table folders and the phoneme files per country. SetDefaults rebuilds the built-in
 * values from compiled-in tables and the data roots, and fills the catalogue and the phoneme map
 * through the same public methods that callers use to override single entries. The catalogue is a
 * small hash table: adding an entry or asking for its folder goes to one bucket chosen by the key,
 * while the version text lookup scans the buckets in turn.
 */
#include "Configuration/ClusterDbConfig.h"

#include <string>

#include "Configuration/DataRoots.h"
#include "Configuration/TmcLocationTableCatalogue.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {

// Phoneme files per internal country code, relative to the phoneme data root, in the order
// SetDefaults stores them.
struct PhonemCountry {
    uint8_t countryCode;
    std::vector<std::string> files;
};

// Both ends are included: 'i' with 1 and 5 gives i1_vif.txt to i5_vif.txt behind the prefix. The
// numbers get no leading zero, and first greater than last gives an empty list.
std::vector<std::string> Numbered(const char* prefix, char letter, int first, int last)
{
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) {
        out.push_back(std::string(prefix) + letter + std::to_string(i) + "_vif.txt");
    }
    return out;
}

// The numbers are listed because they have gaps, 05 being followed by 11, and because the leading
// zero is part of the file name.
std::vector<std::string> UsFiles()
{
    static const char* const kNumbers[] = {"01", "02", "03", "04", "05", "11", "12", "13", "21", "22", "23",
                                           "24", "31", "32", "33", "41", "42", "43", "44", "51", "52", "61",
                                           "62", "63", "71", "72", "73", "81", "82", "83", "91", "92", "93"};
    std::vector<std::string> out;
    for (const char* n : kNumbers) {
        out.push_back(std::string("US\\") + n + "_vif.txt");
    }
    return out;
}

const std::vector<PhonemCountry>& PhonemTable()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid and later resets reuse the same table.
    static const std::vector<PhonemCountry> table = {
        {62, {"Andorra\\data\\f5_vif.txt"}},
        {43, {"Austria\\data\\a1_vif.txt"}},
        {32, {"Belgium\\data\\lm\\bb_vif.txt", "Belgium\\data\\gr\\bb_vif.txt", "Belgium\\data\\fr\\bb_vif.txt"}},
        {33, Numbered("France\\data\\", 'f', 1, 6)},
        {49, Numbered("Germany\\data\\", 'g', 1, 8)},
        {44, Numbered("GreatBritain\\data\\", 'e', 1, 6)},
        {53, {"Ireland\\data\\e4_vif.txt", "Ireland\\data\\e7_vif.txt"}},
        {39, Numbered("Italy\\data\\", 'i', 1, 5)},
        {75, {"Liechtenstein\\data\\ca_vif.txt"}},
        {52, {"Luxembourg\\data\\fr\\lu_vif.txt", "Luxembourg\\data\\gr\\lu_vif.txt"}},
        {31, {"Netherlands\\data\\nl_vif.txt"}},
        {51, {"Portugal\\data\\k4_vif.txt"}},
        {34,
         {"Spain\\data\\k1_vif.txt", "Spain\\data\\k2_vif.txt", "Spain\\data\\k3_vif.txt", "Spain\\data\\k5_vif.txt"}},
        {46, {"Sweden\\data\\s1_vif.txt", "Sweden\\data\\s2_vif.txt", "Sweden\\data\\s3_vif.txt"}},
        {41,
         {"Switzerland\\data\\fr\\ca_vif.txt", "Switzerland\\data\\gr\\ca_vif.txt",
          "Switzerland\\data\\it\\ca_vif.txt"}},
        {100, UsFiles()},
        {200, {"Canada\\02_vif.txt", "Canada\\03_vif.txt"}},
    };
    return table;
}

MrString Narrow(const std::string& s)
{
    return MrString(s.c_str());
}

} // namespace

// SetDefaults assigns the switches again, but it leaves m_gdfDatabaseName alone, so the wide empty
// name has to be set here.
ClusterDbConfig::ClusterDbConfig()
    : m_numRoutingLayers(5), routing_guidance(true), geocoding(true), geocoding_hierarchy(true), poi(true), map(true),
      tmc(true), global_elements(true), delete_existing_db(true), no_db_buffering(false), use_postal_codes_NL(false),
      use_postal_codes_UK(false), m_importGdfPois(true), m_importAldiList(false), m_importHotelList(false),
      m_mapFromGdf(true), m_publicTransport(false), phonemes(true), m_gdfDatabaseName(MrString::Wide)
{
    SetDefaults();
}

ClusterDbConfig::~ClusterDbConfig()
{
    ClearLocationTables();
}

void ClusterDbConfig::SetDefaults()
{
    // 1. The TMC location-table catalogue.
    ClearLocationTables();
    // Resolved once because the entries share it. The entry's folder is appended without a
    // separator, so the root must end with one.
    const std::string tmcRoot = DataRoots::Resolve(DataRoots::kTmcDataRoot);
    for (const TmcCatalogue::Entry& e : TmcCatalogue::BuiltInEntries()) {
        CountryCodeElement key(e.countryCode, e.locationTableNumber, e.supplier, e.majorVersion, e.minorVersion);
        // The version text is not a constructor argument. It must be set before AddLocationTable
        // stores its copy of the key.
        key.m_locationTableVersion = MrString(e.versionText.c_str());
        AddLocationTable(key, Narrow(tmcRoot + e.folder));
    }

    // 2. Import steps and database creation.
    m_numRoutingLayers = 5;
    routing_guidance = true;
    geocoding = true;
    geocoding_hierarchy = true;
    poi = true;
    map = true;
    tmc = true;
    global_elements = true;
    delete_existing_db = true;
    no_db_buffering = false;
    use_postal_codes_NL = false;
    use_postal_codes_UK = false;

    // 3. Side files of the import.
    const std::string postal = DataRoots::Resolve(DataRoots::kPostalCodeFolder);
    m_postalCodeFileNL = Narrow(postal + "NL\\Postal_code_product.txt");
    m_postalCodeFileUK = Narrow(postal + "UK\\UK_Postal_Code_Product_Q2_06.txt");
    m_postalCodeFileNI = Narrow(postal + "UK\\NI_Postal_Code_Product_Q2_06.txt");
    m_importGdfPois = true;
    m_importAldiList = false;
    m_importHotelList = false;
    m_hotelPropertyFile = Narrow(DataRoots::Resolve(DataRoots::kHotelPropertyFile));
    m_mapFromGdf = true;
    m_publicTransport = false;
    m_publicTransportFile = Narrow(DataRoots::Resolve(DataRoots::kPublicTrafficFile));
    phonemes = true;
    m_phonemFilesNamed = false;

    // 4. Phoneme files.
    const std::string phonemRoot = DataRoots::Resolve(DataRoots::kPhonemDataRoot);
    m_phonemFolder = VyString(phonemRoot.c_str());
    // The loop below replaces only the countries of the built-in table. Without this, a list that
    // a caller added for another country would survive the reset.
    m_phonemFiles.clear();
    for (const PhonemCountry& c : PhonemTable()) {
        VyArray<VyString> files;
        for (const std::string& f : c.files) {
            // The full path is stored, so whoever reads a list does not have to put m_phonemFolder
            // in front.
            files.Add(VyString((phonemRoot + f).c_str()));
        }
        SetPhonemFiles(c.countryCode, files);
    }
}

VyArray<ImportFileSettings> ClusterDbConfig::GetImportFiles() const
{
    return m_importFiles;
}

// Replaces the whole list; nothing is appended to the earlier one.
void ClusterDbConfig::SetImportFiles(const VyArray<ImportFileSettings>& files)
{
    m_importFiles = files;
}

// Country code 1 with table 7 hashes to 256 + 7 = 263, and 263 % 17 = 8, so the entry goes to
// bucket 8. Supplier and release do not affect the bucket, so the releases of one table lie
// together and are told apart by the comparison.
void ClusterDbConfig::AddLocationTable(const CountryCodeElement& key, const MrString& folder)
{
    auto& bucket = m_catalogue[key.Hash() % kCatalogueBuckets];
    for (CatalogueEntry& e : bucket) {
        if (e.first == key) {
            // Equal keys can still differ in their version text, which the comparison ignores.
            // Assigning the key as well keeps the stored text in step with the new folder.
            e.first = key;
            // This frees the old string, so a pointer that GetLocationTablePath gave out earlier
            // for this key is no longer valid.
            e.second = std::make_unique<MrString>(folder);
            return;
        }
    }
    // If the vector grows, the owning pointers move but the strings stay where they are, so folder
    // pointers given out for other keys remain usable.
    bucket.emplace_back(key, std::make_unique<MrString>(folder));
}

// Searching one bucket is enough, because the hash uses only fields that must be equal for the
// keys to match. On a miss folder is left unchanged, so the caller must check the result before
// using it.
bool ClusterDbConfig::GetLocationTablePath(const CountryCodeElement& key, MrString*& folder)
{
    for (CatalogueEntry& e : m_catalogue[key.Hash() % kCatalogueBuckets]) {
        if (e.first == key) {
            // The caller gets the catalogue's own string and must not delete it; a change made
            // through the pointer changes the catalogue. It is valid until the entry is replaced
            // or the catalogue is cleared.
            folder = e.second.get();
            return true;
        }
    }
    // A known table under another supplier or release is worth a report.
    for (const auto& bucket : m_catalogue) {
        for (const CatalogueEntry& e : bucket) {
            if (e.first.m_countryCode == key.m_countryCode &&
                e.first.m_locationTableNumber == key.m_locationTableNumber) {
                AssertionFailed("Configuration\\ClusterDbConfig", 84);
                XLogger::Instance()->Log(XLOG_PROGRESS,
                                         "Error: For CountryCode %d with LocationTableNumber %d exists no valid "
                                         "CountryCodeElement with Supplier %d (MajorVersion:%d;MinorVersion:%d)",
                                         key.m_countryCode, key.m_locationTableNumber, static_cast<int>(key.m_supplier),
                                         key.m_majorVersion, key.m_minorVersion);
                // Leaving at the first near match keeps it to one report per lookup, however many
                // other releases are stored.
                return false;
            }
        }
    }
    // No release of this table is known at all, which is a plain miss without a report.
    return false;
}

// AddLocationTable keeps keys unique, so at most one entry can match and the scan order does not
// matter. On a miss versionText keeps its earlier value, and nothing is reported.
bool ClusterDbConfig::FindLocationTablePath(const CountryCodeElement& key, MrString& versionText) const
{
    for (const auto& bucket : m_catalogue) {
        for (const CatalogueEntry& e : bucket) {
            if (e.first == key) {
                versionText = e.first.m_locationTableVersion;
                return true;
            }
        }
    }
    return false;
}

void ClusterDbConfig::ClearLocationTables()
{
    for (auto& bucket : m_catalogue) {
        // Destroying the entries frees their folder strings through unique_ptr. The buckets
        // themselves remain and can be filled again.
        bucket.clear();
    }
}

uint32_t ClusterDbConfig::GetLocationTableCount() const
{
    uint32_t n = 0;
    for (const auto& bucket : m_catalogue) {
        n += static_cast<uint32_t>(bucket.size());
    }
    return n;
}

// Replaces the country's earlier list. An empty list still makes an entry, so GetPhonemFiles then
// returns true with no files.
void ClusterDbConfig::SetPhonemFiles(uint8_t countryCode, const VyArray<VyString>& files)
{
    m_phonemFiles[countryCode] = files;
}

bool ClusterDbConfig::GetPhonemFiles(uint8_t countryCode, VyArray<VyString>& files) const
{
    // Looks up with find because operator[] would insert an empty list for an unknown country and
    // is not available in a const method. On a miss files is left unchanged.
    auto it = m_phonemFiles.find(countryCode);
    if (it == m_phonemFiles.end()) {
        return false;
    }
    files = it->second;
    return true;
}
