#include "Configuration/POICsv/CsvValidation.h"

#include "Configuration/POICsv/CsvHandler.h"
#include "VyCommon/QVFHelper/CSVParser.h"
#include "VyCommon/XLogger.h"

namespace
{
struct MandatoryColumn
{
    int column;
    const char* message;
};

// Order of the tests of the standard format.
const MandatoryColumn kStdMandatory[] = {
    {0, "ERROR: mandatory column 'Country Code' in line %u is missing!"},
    {1, "ERROR: mandatory column 'Type' in line %u is missing!"},
    {10, "ERROR: mandatory column 'National Importance' in line %u is missing!"},
    {7, "ERROR: mandatory column 'Longitude' in line %u is missing!"},
    {8, "ERROR: mandatory column 'Latitude' in line %u is missing!"},
};

bool StartsWithSemicolon(const QString& field)
{
    for (const QChar c : field)
    {
        if (c.isSpace())
            continue;
        return c == QLatin1Char(';');
    }
    return false;
}
} // namespace

uint32_t ValidateStdCsvRows(InputStream& input, uint32_t& lines)
{
    XLogger* log = XLogger::Instance();
    CSVParser parser(&input, QLatin1Char(';'));
    uint32_t line = 1;
    lines = line;
    parser.ReadRow(); // the header, taken as it comes
    while (CSVRow* row = parser.ReadRow())
    {
        ++line;
        lines = line;
        if (parser.ReadFailed())
            break; // a line cut by a read failure is not checked
        if (row->IsEmptyLine())
            continue;
        if (row->IsTruncated() || row->GetFieldCount() != StdCsvHandler::kColumns)
        {
            log->Log(XLOG_USER, "ERROR: Parameters in line %u are missing!", line);
            return kPoiCsvWrongFieldCount;
        }
        for (const MandatoryColumn& m : kStdMandatory)
        {
            if (row->IsFieldBlank(m.column))
            {
                log->Log(XLOG_USER, m.message, line);
                return CsvHandler::MissingFieldCode(static_cast<uint32_t>(m.column), line);
            }
        }
    }
    if (parser.ReadFailed())
    {
        log->Log(XLOG_USER, "Error: Validation failed! Could not read file!");
        return kPoiCsvCannotOpen;
    }
    return kPoiCsvValid;
}

uint32_t ValidateNonStdCsvRows(InputStream& input, uint32_t& lines)
{
    XLogger* log = XLogger::Instance();
    CSVParser parser(&input, QLatin1Char(','));
    uint32_t line = 0;
    lines = line;
    bool found = false;
    while (CSVRow* row = parser.ReadRow())
    {
        ++line;
        lines = line;
        if (parser.ReadFailed())
            break; // a line cut by a read failure is not checked
        if (row->IsEmptyLine())
            continue;
        if (!row->IsTruncated() && (StartsWithSemicolon(row->GetField(0)) || row->GetFieldCount() == 1))
            continue;
        const int count = row->GetFieldCount();
        if (row->IsTruncated() || count < NonStdCsvHandler::kMinColumns || count > NonStdCsvHandler::kMaxColumns)
        {
            log->Log(XLOG_USER, "ERROR: Wrong numbers of parameters in line %u!", line);
            return kPoiCsvWrongFieldCount;
        }
        for (int column = 0; column < 3; ++column)
        {
            if (row->IsFieldBlank(column))
            {
                log->Log(XLOG_USER, "ERROR in line %u!", line);
                return CsvHandler::MissingFieldCode(static_cast<uint32_t>(column), line);
            }
        }
        found = true;
    }
    if (parser.ReadFailed())
    {
        log->Log(XLOG_USER, "Error: Validation failed! Could not read file!");
        return kPoiCsvCannotOpen;
    }
    if (!found)
    {
        log->Log(XLOG_USER, "No valid line found in file!");
        return kPoiCsvNoDataRow;
    }
    return kPoiCsvValid;
}
