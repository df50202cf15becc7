/*
 * Runs the non-standard import and drops the Result, returning no status.
 */
#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/PoiCsvImport.h"

void NonStdCsvHandler::Parse(MrString fileName)
{
    PoiCsvImport::Result result;
    PoiCsvImport::ParseNonStandard(*this, fileName, result);
}
