// Reader of the GUI compiler's twelve-column POI file (the file the sync tool writes for the
// older Vestrel devices): one DbPOI per valid data row into the open cluster database.
//
// The file: semicolon separated, header row (read and dropped), then rows of exactly 12 fields
// "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;
// NationalImportance;SourceID" read by the legacy CSV rules (VyCommon/QVFHelper/CSVParser.h):
// a line of more than 1023 bytes is read in pieces of 1023, each piece a row of its own.
// Mandatory: CountryCode, Type, Name, Longitude, Latitude, NationalImportance. A rejected row
// gets one "ERROR: ... line %d ..." line, its number counting rows from 1 (the header not
// counted). A country code that is not exactly once in the country table is an assertion
// report, and the POI is kept (country 0 when the code is unknown). Control characters of the
// text columns are removed with a warning naming the column and the line. All log lines use
// message id 0x10000400.
#pragma once

#include "VyCommon/MrString.h"

namespace gui {

class VestrelPOIHandler {
public:
    static constexpr int kFieldCount = 12;

    VestrelPOIHandler() = default;
    virtual ~VestrelPOIHandler() = default;

    // Reads the file; does not commit. False when the file could not be opened or a read of it
    // failed before its end ("ERROR: ..." naming the file): the rows after that are missing.
    bool Read(MrString fileName);

    int GetLineCount() const { return m_lines; }
    int GetPOICount() const { return m_pois; }

private:
    int m_lines = 0;
    int m_pois = 0;
};

} // namespace gui
