// The GUI compiler's configuration of the cluster database creation (its own variant of the
// console compiler's ClusterDbConfig): built-in defaults, registry group "ClusterDB".
#pragma once

#include <cstdint>

#include "VyCommon/MrString.h"
#include "VyCommon/VyContainer/VyMap.h"

namespace gui {

class ConfigSystem;

// Key of a TMC location table: RDS country code and location table number.
struct TmcTableKey {
    uint8_t m_countryCode = 0;
    uint8_t m_tableNumber = 0;
    bool operator==(const TmcTableKey& o) const
    {
        return m_countryCode == o.m_countryCode && m_tableNumber == o.m_tableNumber;
    }
};
// The 16-bit value country code * 256 + table number.
inline uint32_t VyHashKey(const TmcTableKey& key)
{
    return key.m_countryCode * 256u + key.m_tableNumber;
}

using TmcTableMap = VyMapExtL<TmcTableKey, const TmcTableKey&, MrString*, MrString*>;

class ClusterDbConfig {
public:
    static constexpr const char* kGroup = "ClusterDB";
    static constexpr int kBuiltInTmcTables = 14;

    ClusterDbConfig();
    virtual ~ClusterDbConfig();
    ClusterDbConfig(const ClusterDbConfig&) = delete;
    ClusterDbConfig& operator=(const ClusterDbConfig&) = delete;

    // Replaces the TMC tables by the 14 built-in ones and sets every other field to its default.
    void SetDefaults();
    // Writes the registry values of group "ClusterDB"; false when one write failed.
    bool Save(ConfigSystem& cs) const;
    // Folder of a TMC location table, null when the table is not configured.
    const MrString* GetTmcTableFolder(uint8_t countryCode, uint8_t tableNumber) const;

    MrString m_gdfDatabaseName;
    MrString m_countryCodeFolder; // put in front of the country-code file path
    int32_t m_numberOfRoutingLayers = 5;
    TmcTableMap m_tmcLocationTables; // owns its folder strings
    bool m_createRoutingGuidance = false;
    bool m_createGeoCoding = false;
    bool m_createGeoCodingHierarchy = false;
    bool m_createPOI = true;
    bool m_createMap = false;
    bool m_createTMC = false;
    bool m_createGlobalElements = true;
    bool m_deleteExistingDB = true;
    bool m_useFilterRect = false;
    int32_t m_filterRectLeft = 0;
    int32_t m_filterRectBottom = 0;
    int32_t m_filterRectRight = 0;
    int32_t m_filterRectTop = 0;
    bool m_noDbBuffering = false;
    bool m_usePostalCodesNL = false;
    MrString m_postalCodeFileNL;
    bool m_usePostalCodesUK = false;
    MrString m_postalCodeMedianFileUK;
    MrString m_postalCodeUnmatchedFileUK;
    bool m_furtherSwitches[3] = {true, false, false};

private:
    void ClearTmcTables();
};

// A folder of the data server: the setting DataRoot of key Software\Tolvane\QVFCreatorApp\Paths
// (default empty) followed by the relative path. None of them is used by a run of this program.
MrString DataServerPath(const char* relative);

} // namespace gui
