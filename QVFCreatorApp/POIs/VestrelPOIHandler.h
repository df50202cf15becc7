// Reader of the GUI compiler's twelve-column POI file (the file the sync tool writes for the
// older Vestrel devices): one DbPOI per valid data row into the open cluster database.
//
// The file: semicolon separated, header row (read and dropped), then rows of exactly 12 fields
// "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;
// NationalImportance;SourceID" read by the legacy CSV rules (VyCommon/QVFHelper/CSVParser.h).
// Mandatory: CountryCode (an ISO alpha-3 code of the country table), Type, Name, Longitude,
// Latitude, NationalImportance. A rejected row gets one "ERROR: ... line %d ..." line, its
// number counting data rows from 1. All log lines use message id 0x10000400.
#pragma once

#include "VyCommon/MrString.h"

namespace gui {

class VestrelPOIHandler {
public:
    static constexpr int kFieldCount = 12;

    VestrelPOIHandler() = default;
    virtual ~VestrelPOIHandler() = default;

    // Reads the file; does not commit.
    void Read(MrString fileName);

    int GetLineCount() const { return m_lines; }
    int GetPOICount() const { return m_pois; }

private:
    int m_lines = 0;
    int m_pois = 0;
};

} // namespace gui
