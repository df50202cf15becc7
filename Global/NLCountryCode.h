// The internal country id of the compiler: the numbers of the built-in country table
// (CountryTable.h), 32-bit wide where records and value types carry it. 0 is no country.
#pragma once

#include <cstdint>

enum NLCountryCode : uint32_t { NLCountryNone = 0 };
