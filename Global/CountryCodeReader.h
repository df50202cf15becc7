#ifndef GLOBAL_COUNTRYCODEREADER_H
#define GLOBAL_COUNTRYCODEREADER_H

// Reader of a country-code exchange file of eleven columns. The console compiler never reads
// with it (its country table is built in, Global/CountryTable.h); the global handler carries one
// set up with all eleven column positions unset.

#include <array>
#include <cstdint>

#include "VyCommon/DATReader.h"

class CountryCodeReader : public DATReader {
public:
    static constexpr uint8_t kColumnCount = 11;

    CountryCodeReader();
    ~CountryCodeReader() override;

    uint8_t GetColumnPosition(int column) const
    {
        return column >= 0 && column < kColumnCount ? m_columnPositions[column] : kColumnNotFound;
    }

private:
    std::array<uint8_t, kColumnCount> m_columnPositions;
};

#endif
