/*
 * Holds the settings for creating the cluster database, including a map from TMC table keys to
 * folder strings allocated on the heap. SetDefaults fills that map with the built-in tables,
 * GetTmcTableFolder looks a folder up, and ClearTmcTables frees the strings both before a refill
 * and at destruction. Save writes the switches, the filter rectangle and the GDF name to the
 * registry; the folder map, the postal code file names and the number of routing layers are not
 * among the saved values.
 */
#include "QVFCreatorApp/Configuration/ClusterDbConfig.h"

#include "Platform/SettingsStore.h"
#include "QVFCreatorApp/Platform/ConfigSystem.h"
#include "QVFCreatorApp/Platform/SkinInterface.h"
#include "VyCommon/GDSAccess.h"

namespace gui {

namespace {

struct BuiltInTable {
    const char* country;
    uint8_t countryCode;
    uint8_t table;
};

// In insertion order.
const BuiltInTable kTmcTables[ClusterDbConfig::kBuiltInTmcTables] = {
    {"Germany", 13, 1},     {"Italy", 5, 1},    {"Norway", 15, 49},       {"Sweden", 14, 33},      {"Belgium", 6, 1},
    {"Spain", 14, 17},      {"Denmark", 9, 9},  {"Switzerland", 4, 9},    {"France", 15, 32},      {"Austria", 10, 1},
    {"Netherlands", 8, 17}, {"Finland", 6, 17}, {"UnitedKingdom", 12, 7}, {"CzechRepublic", 2, 25}};

} // namespace

// The two parts are joined as they are, so DataRoot must end with a separator. If the setting is
// missing, the result is just the relative path.
MrString DataServerPath(const char* relative)
{
    const SkinInterface* skin = static_cast<SkinInterface*>(GDSAccess());
    const SettingsStore& store = skin ? skin->GetSettingsStore() : SettingsStore::Instance();
    const std::string root = store.GetString("Software\\Tolvane\\QVFCreatorApp\\Paths", "DataRoot", "");
    return MrString::FromUtf8(root + relative, MrString::Wide);
}

ClusterDbConfig::ClusterDbConfig()
    : m_gdfDatabaseName(MrString::Wide), m_countryCodeFolder(MrString::Wide), m_tmcLocationTables(nullptr, 10),
      m_postalCodeFileNL(MrString::Wide), m_postalCodeMedianFileUK(MrString::Wide),
      m_postalCodeUnmatchedFileUK(MrString::Wide)
{
    m_tmcLocationTables.InitHashTable(17, false);
}

ClusterDbConfig::~ClusterDbConfig()
{
    ClearTmcTables();
}

// The map stores raw pointers, so each string is deleted before RemoveAll drops the entries. The
// position has already moved on when the delete happens.
void ClusterDbConfig::ClearTmcTables()
{
    VyPosition pos = m_tmcLocationTables.GetStartPosition();
    while (pos) {
        TmcTableKey key;
        MrString* folder = nullptr;
        m_tmcLocationTables.GetNextAssoc(pos, key, folder);
        delete folder;
    }
    m_tmcLocationTables.RemoveAll();
}

void ClusterDbConfig::SetDefaults()
{
    // Needed before the refill: the assignments below would otherwise overwrite the pointers of an
    // earlier call and leak their strings.
    ClearTmcTables();
    for (const BuiltInTable& t : kTmcTables) {
        const std::string relative = std::string("TMC\\") + t.country + "\\";
        m_tmcLocationTables[TmcTableKey{t.countryCode, t.table}] = new MrString(DataServerPath(relative.c_str()));
    }
    m_gdfDatabaseName = MrString(MrString::Wide);
    m_countryCodeFolder = MrString(MrString::Wide);
    // From here on the numbers and switches repeat the member initializers in the header, so a
    // changed default has to be changed in both places.
    m_numberOfRoutingLayers = 5;
    m_createRoutingGuidance = false;
    m_createGeoCoding = false;
    m_createGeoCodingHierarchy = false;
    m_createPOI = true;
    m_createMap = false;
    m_createTMC = false;
    m_createGlobalElements = true;
    m_deleteExistingDB = true;
    m_useFilterRect = false;
    m_filterRectLeft = m_filterRectBottom = m_filterRectRight = m_filterRectTop = 0;
    m_noDbBuffering = false;
    m_usePostalCodesNL = false;
    m_postalCodeFileNL = DataServerPath("PostalCodes\\NL\\postcodes.csv");
    m_usePostalCodesUK = false;
    m_postalCodeMedianFileUK = DataServerPath("PostalCodes\\UK\\median.csv");
    m_postalCodeUnmatchedFileUK = DataServerPath("PostalCodes\\UK\\unmatched.csv");
    m_furtherSwitches[0] = true;
    m_furtherSwitches[1] = false;
    m_furtherSwitches[2] = false;
}

// The map keeps ownership of the returned string. The pointer is valid until the next SetDefaults
// or the end of this object, and the caller must not delete it.
const MrString* ClusterDbConfig::GetTmcTableFolder(uint8_t countryCode, uint8_t tableNumber) const
{
    MrString* folder = nullptr;
    return m_tmcLocationTables.Lookup(TmcTableKey{countryCode, tableNumber}, folder) ? folder : nullptr;
}

bool ClusterDbConfig::Save(ConfigSystem& cs) const
{
    const MrString g(kGroup);
    bool ok = cs.SetRegistryString(g, MrString("GDF"), m_gdfDatabaseName);
    // The bool fields convert to 0 or 1, which lets switches and rectangle coordinates share one
    // table.
    const struct {
        const char* name;
        int32_t value;
    } values[] = {{"CreateRoutingGuidance", m_createRoutingGuidance},
                  {"CreateGeoCoding", m_createGeoCoding},
                  {"CreateGeoCodingHierarchy", m_createGeoCodingHierarchy},
                  {"CreatePOI", m_createPOI},
                  {"CreateMap", m_createMap},
                  {"CreateTMC", m_createTMC},
                  {"CreateGlobalElements", m_createGlobalElements},
                  {"DeleteExistingDB", m_deleteExistingDB},
                  {"UseFilterRect", m_useFilterRect},
                  {"FilterRectLeft", m_filterRectLeft},
                  {"FilterRectBottom", m_filterRectBottom},
                  {"FilterRectRight", m_filterRectRight},
                  {"FilterRectTop", m_filterRectTop},
                  {"NoDbBuffering", m_noDbBuffering},
                  {"UsePostalCodesUK", m_usePostalCodesUK},
                  {"UsePostalCodesNL", m_usePostalCodesNL}};
    for (const auto& v : values)
        ok = cs.SetRegistryInt(g, MrString(v.name), v.value) && ok;
    return ok;
}

} // namespace gui
