#ifndef GLOBAL_COUNTRYCODEREADER_H
#define GLOBAL_COUNTRYCODEREADER_H

// Reader of the country-code file CountryCode.csv: eleven columns found by their names in the
// header line ("CC", "NAME", "OFFICIAL_NAME", "ISO2", "ISO3", "licensePlate", "TMC_CID",
// "TMC_CCD", "TMC_LTN", "ICC_FROM", "ICC_TO"; any order), then one country a line. The GUI
// compiler builds its country table from it; the console compiler's table is built in
// (Global/CountryTable.h). Line rules are those of DATReader (a CR LF line end adds nothing to
// the last field).
//
//     CountryCodeReader r;
//     r.SetDirectory(folder); r.SetFileName(name);
//     if (r.Open() && r.ReadHeader()) { CountryCodeRecord rec; while (r.ReadRecord(rec)) ...; }

#include <array>
#include <cstdint>

#include "VyCommon/DATReader.h"
#include "VyCommon/MrString.h"

// One row of the file.
class CountryCodeRecord {
public:
    CountryCodeRecord() = default;
    virtual ~CountryCodeRecord() = default;

    uint32_t m_countryCode = 0;
    MrString m_name;
    MrString m_officialName;
    MrString m_iso2;
    MrString m_iso3;
    MrString m_licensePlate;
    uint8_t m_tmcCountryId = 0;
    uint8_t m_tmcCountryCode = 0;
    uint8_t m_locationTableNumber = 0;
    uint8_t m_internalCodeFrom = 0;
    uint8_t m_internalCodeTo = 0;
};

class CountryCodeReader : public DATReader {
public:
    static constexpr uint8_t kColumnCount = 11;
    enum Column { CC, NAME, OFFICIAL_NAME, ISO2, ISO3, LICENSE_PLATE, TMC_CID, TMC_CCD, TMC_LTN, ICC_FROM, ICC_TO };
    static const char* const kColumnNames[kColumnCount];

    CountryCodeReader();
    ~CountryCodeReader() override;

    // Reads the header line and finds the eleven columns; false (with its error line) when one
    // is missing.
    bool ReadHeader();
    // Reads the next row into record; false at the end, at an empty line and at a row whose field
    // count is not eleven (error line and assertion report).
    bool ReadRecord(CountryCodeRecord& record);

    uint8_t GetColumnPosition(int column) const
    {
        return column >= 0 && column < kColumnCount ? m_columnPositions[column] : kColumnNotFound;
    }

private:
    std::array<uint8_t, kColumnCount> m_columnPositions;
    uint8_t m_columnCounter = kColumnCount;
};

#endif
