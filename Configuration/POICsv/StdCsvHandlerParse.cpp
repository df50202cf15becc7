/*
 * Hands a standard-format POI file to the shared import and drops the result; also checks
 * telephone texts.
 */
#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/PoiCsvImport.h"

void StdCsvHandler::Parse(MrString fileName)
{
    PoiCsvImport::Result result;
    PoiCsvImport::ParseStandard(*this, fileName, result);
}

// Tests characters only, so an empty text passes: "+49 (30)" is valid, "12/3" fails.
bool StdCsvHandler::IsValidTelephoneNumber(const MrString& text)
{
    for (unsigned i = 0; i < text.GetLength(); ++i) {
        const char16_t c = text.GetAt(i);
        const bool ok = (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
                        c == '\r' || c == '+' || c == '-' || c == '(' || c == ')';
        if (!ok) {
            return false;
        }
    }
    return true;
}
