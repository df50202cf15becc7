/*
 * Chooses the settings manager that fits the supplier of the cluster database, and looks up
 * countries and language codes. The supplier sits in one process-wide state that ReadSupplier
 * fills, ForgetSupplier resets and Instance reads, filling it first if needed. Derived managers
 * add their objects through AddDefault and Register, and lookups then go through the shared table.
 */
#include "Import/RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI.h"

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDNT/RegionalSettingsManagerFDNT.h"
#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "Tailor/AssertionHandler.h"

namespace {

const char* const kRegionalSettingsManagerFISource = "RegionalSettings/RegionalSettingsFI/RegionalSettingsManagerFI";
constexpr int32_t kNoSupplier = 255;

struct SupplierState {
    bool read = false;
    int32_t supplier = kNoSupplier;
};

SupplierState& Supplier()
{
    static SupplierState state;
    return state;
}

// On-board code of each internal code 0 to 41; 0xFF: by the country (Cyrillic script).
constexpr uint8_t kByCountry = 0xFF;
// The results use the same numbering as LanguageCodeConverter: internal code 1 gives 3, which is
// "de" there. The position is the internal code, so inserting or removing an entry shifts all
// later ones.
const uint8_t kOnBLanguage[42] = {
    0,  3,  1,  2,  4,  7,  8,          11, 12, 6,  10, 9,  5,  18, // 0 none .. 13 Slovak
    19, 20, 21, 22, 16, 34, kByCountry, 24, 25, 26, 13, 27, 28, 29, // 14 Hungarian .. 27 Slovenian
    30, 15, 31, 32, 33, 14, 38,         35, 36, 23, 37, 39, 40, 41, // 28 Bosnian .. 41 Japanese
};

} // namespace

RegionalSettingsManagerFI::RegionalSettingsManagerFI() = default;

// The table does not own its parts, so they are deleted here. Walking the array, not the maps,
// includes the default object; an object added twice would be deleted twice.
RegionalSettingsManagerFI::~RegionalSettingsManagerFI()
{
    for (int i = 0; i < m_settings.Count(); ++i)
        delete m_settings.At(i);
}

void RegionalSettingsManagerFI::ReadSupplier()
{
    SupplierState& state = Supplier();
    // Set before the attempt, so a failed read is not repeated by each Instance call;
    // ForgetSupplier allows another try.
    state.read = true;
    state.supplier = kNoSupplier;
    ProDatabase* db = DbClusterConfig::GetDatabase();
    if (db == nullptr || !db->isOpen()) {
        AssertionFailed(kRegionalSettingsManagerFISource, 73);
    } else {
        dbCursor<DbClusterConfig> configs;
        // A wrong record count is reported but does not stop the read: the current record is still
        // used if there is one, otherwise the supplier stays 255.
        if (configs.select() != 1)
            AssertionFailed(kRegionalSettingsManagerFISource, 73);
        if (const DbClusterConfig* record = configs.get())
            state.supplier = record->m_supplier;
    }
    if (state.supplier == kNoSupplier)
        AssertionFailed(kRegionalSettingsManagerFISource, 76);
}

void RegionalSettingsManagerFI::ForgetSupplier()
{
    Supplier() = SupplierState();
}

int32_t RegionalSettingsManagerFI::GetSupplier()
{
    return Supplier().supplier;
}

RegionalSettingsManagerFI& RegionalSettingsManagerFI::Instance()
{
    if (!Supplier().read)
        ReadSupplier();
    if (Supplier().supplier == 1)
        return RegionalSettingsManagerFDTA::Instance();
    // Also reached with supplier 255, so a failed read ends up with this manager.
    return RegionalSettingsManagerFDNT::Instance();
}

const RegionalSettingsFI& RegionalSettingsManagerFI::GetSettings(unsigned long countryCode) const
{
    return m_settings.Get(countryCode);
}

const RegionalSettingsFI& RegionalSettingsManagerFI::GetSettings(const char* iso3) const
{
    return m_settings.Get(iso3);
}

// Must run before the first Register, because lookups that find nothing return element 0 of the
// array.
void RegionalSettingsManagerFI::AddDefault(RegionalSettingsFI* settings)
{
    m_settings.AddDefault(settings);
}

void RegionalSettingsManagerFI::Register(RegionalSettingsFI* settings, unsigned long countryCode, const char* iso3)
{
    m_settings.Register(settings, countryCode, iso3);
}

uint8_t RegionalSettingsManagerFI::GetOnBLanguageCode(uint8_t internalCode, uint8_t countryCode)
{
    // The elements are one byte each, so sizeof equals the number of entries, 42; code 41 is the
    // last one accepted.
    if (internalCode >= sizeof(kOnBLanguage)) {
        AssertionFailed(kRegionalSettingsManagerFISource, 263);
        return 0;
    }
    if (kOnBLanguage[internalCode] != kByCountry)
        return kOnBLanguage[internalCode];
    // Internal code 20 gets here: with country 17 it gives 37, and with a country not listed it
    // gives 0 without a report.
    switch (countryCode) {
    case 16:
        return 15; // Russian
    case 17:
        return 37; // Ukrainian
    case 18:
        return 23; // Belarusian
    case 59:
        return 35; // Bulgarian
    case 89:
        return 36; // Macedonian
    default:
        return 0;
    }
}
