// Imports the store list of ALDI NORD, ALDI SUED and HOFER (semicolon-separated, header row, one
// store per row) as POIs of types 1800, 1801 and 1802.
#pragma once

#include <cstdint>
#include <string>

class ALDIPOIHandler {
public:
    virtual ~ALDIPOIHandler() = default;
    // Reads the file; false (with an error line naming the file) when it cannot be opened.
    bool Parse(const std::string& path, int32_t exportZone);
    uint32_t GetCreatedCount() const { return m_created; }

    // POI type of a chain name (exact comparison of the untrimmed Latin-1 field).
    static uint16_t TypeOfChain(const std::string& chainLatin1);

private:
    uint32_t m_created = 0;
};
