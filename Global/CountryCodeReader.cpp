/*
 * Reads country rows from a text file whose columns may stand in any order. ReadHeader has to
 * succeed first: it finds the position of each wanted column name, and ReadRecord then uses these
 * positions to pick the fields of a row and convert them.
 */
#include "Global/CountryCodeReader.h"

#include <cstdio>
#include <vector>

#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

const char* const CountryCodeReader::kColumnNames[kColumnCount] = {
    "CC",      "NAME",    "OFFICIAL_NAME", "ISO2",     "ISO3",  "licensePlate",
    "TMC_CID", "TMC_CCD", "TMC_LTN",       "ICC_FROM", "ICC_TO"};

CountryCodeReader::CountryCodeReader()
{
    m_columnPositions.fill(kColumnNotFound);
    m_minimumColumns = kColumnCount;
}

CountryCodeReader::~CountryCodeReader() = default;

bool CountryCodeReader::ReadHeader()
{
    // Reset here as well as in the constructor, so that a second header does not inherit positions
    // from the first.
    m_columnPositions.fill(kColumnNotFound);
    if (!ReadColumnNames(m_minimumColumns))
        return false;
    // A header name that matches none of the wanted ones is passed over.
    for (const auto& [position, name] : GetColumnMap())
        for (int c = 0; c < kColumnCount; ++c)
            if (name == kColumnNames[c])
                m_columnPositions[c] = position;
    for (uint8_t p : m_columnPositions) {
        if (p == kColumnNotFound) {
            XLogger::Instance()->Log(XLOG_PROGRESS, "Error: not all tables of File %s are initialized",
                                     GetFileName().ToUtf8().c_str());
            return false;
        }
    }
    return true;
}

bool CountryCodeReader::ReadRecord(CountryCodeRecord& record)
{
    std::vector<std::string> fields;
    if (!ReadDataLine(fields))
        return false;
    // This test comes before the first assignment, so a refused row leaves the caller's record as
    // it was.
    if (fields.size() != m_columnCounter) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error: Differences in TokenizeCounter %d to m_columnCounter %d",
                                 static_cast<int>(fields.size()), static_cast<int>(m_columnCounter));
        AssertionFailed("CountryCodeReader", 192);
        return false;
    }
    auto field = [&](Column c) -> const std::string& { return fields[m_columnPositions[c]]; };
    // Keeps the low byte of the number: 258 becomes 2.
    auto low8 = [&](Column c) { return static_cast<uint8_t>(ToWhole(field(c)) & 0xFF); };
    record.m_countryCode = static_cast<uint32_t>(ToWhole(field(CC)));
    record.m_name = MrString(field(NAME).c_str());
    record.m_officialName = MrString(field(OFFICIAL_NAME).c_str());
    record.m_iso2 = MrString(field(ISO2).c_str());
    record.m_iso3 = MrString(field(ISO3).c_str());
    record.m_licensePlate = MrString(field(LICENSE_PLATE).c_str());
    record.m_tmcCountryId = low8(TMC_CID);
    unsigned hex = 0;
    // This column is read as hexadecimal: "D" gives 13 and "10" gives 16. Text that does not begin
    // with a hex number gives 0.
    if (sscanf(field(TMC_CCD).c_str(), "%x", &hex) != 1)
        hex = 0;
    record.m_tmcCountryCode = static_cast<uint8_t>(hex & 0xFF);
    record.m_locationTableNumber = low8(TMC_LTN);
    record.m_internalCodeFrom = low8(ICC_FROM);
    record.m_internalCodeTo = low8(ICC_TO);
    return true;
}
