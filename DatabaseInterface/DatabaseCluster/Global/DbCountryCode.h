#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbLocationTable {
    QVF_DB_STRUCT("DbLocationTable")
public:
    uint8_t m_locationTableNumberTMC = 0;
    bool m_startTMCExport = false;
    uint8_t m_conditionalAccessType = 0;
};

class DbCountryCode {
    QVF_DB_RECORD(DbCountryCode)
public:
    // Internal country number of an ISO alpha-3 code, or of "$" + ISO alpha-2; 0 for an empty text.
    // A code that does not match exactly one record is logged and reported; the result is then
    // the first match's number, or 0 without a match.
    static uint8_t GetIdByISO3Code(const std::string& code);
    // The alpha-3 lookup alone, without a report: the number of records whose m_iso3 equals the
    // text, and the first one's number in id (0 without a match or for an empty text).
    static uint32_t FindByISO3Code(const std::string& code, uint8_t& id);

    uint8_t m_id = 0;
    uint8_t m_countryCodeTMC = 0;
    dbArray<DbLocationTable> m_locationTableArray;
    uint16_t m_countryIdTMC = 0;
    std::string m_iso2;
    std::string m_iso3;
    std::string m_licensePlate;
    std::string m_name;
    // Filled from the country-code file of the GUI compiler; empty in the built-in table.
    std::string m_officialName;
    uint8_t m_internalCountryCodeFrom = 0;
    uint8_t m_internalCountryCodeTo = 0;
};
