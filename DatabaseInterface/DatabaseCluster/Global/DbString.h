#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbPhonemData;

class DbString {
    QVF_DB_RECORD(DbString)
public:
    DbString() = default;
    // Stores text, language and country and clears the phoneme reference.
    void Set(const std::string& text, uint8_t languageCode, uint8_t countryCode);
    // Exported size: length of the text plus 3 bytes.
    uint32_t GetExportSize() const;
    static uint32_t GetExportSize(const dbReference<DbString>& ref);
    static uint32_t GetExportSize(const dbArray<dbReference<DbString>>& names);
    // Index on "m_text".
    static bool CreateIndexes();

    std::string m_text;
    uint8_t m_languageCode = 0xFF;
    uint8_t m_countryCode = 0;
    dbReference<DbPhonemData> m_phonem;
};
