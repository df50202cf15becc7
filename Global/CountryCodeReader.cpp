#include "Global/CountryCodeReader.h"

CountryCodeReader::CountryCodeReader()
{
    m_columnPositions.fill(kColumnNotFound);
    m_minimumColumns = kColumnCount;
}

CountryCodeReader::~CountryCodeReader() = default;
