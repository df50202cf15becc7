#pragma once
// NonStdCsvHandler is declared with its base and sibling in CsvHandler.h.
#include "Configuration/POICsv/CsvHandler.h"
