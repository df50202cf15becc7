#include "Configuration/POICsv/CsvValidation.h"

#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/CsvRowPipeline.h"
#include "VyCommon/File.h"
#include "VyCommon/QVFHelper/CSVParser.h"
#include "VyCommon/XLogger.h"

namespace {
struct MandatoryColumn {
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
    for (const QChar c : field) {
        if (c.isSpace())
            continue;
        return c == QLatin1Char(';');
    }
    return false;
}
} // namespace

namespace {
// What a worker found in one line.
struct LineCheck {
    bool blank = false;
    bool dataRow = false;
    uint32_t code = kPoiCsvValid;
    XLogCapture::Lines lines; // the messages of a failed check
};

// Checks the rows after the 'line' already read on the worker pool, keeping 'lines' at the line
// being looked at: the first failing row in file order ends the validation with its code and
// its messages, as a row-by-row walk would. Blank rows are skipped; every other row goes to
// check(row, line, dataRow), which returns kPoiCsvValid to go on or the code that ends the
// validation and sets dataRow for a row that counts as data. A read failure is logged and
// returned as a file that cannot be read; 'found' tells whether a data row was seen.
template <typename Check>
uint32_t CheckRows(CSVParser& parser, QChar separator, uint32_t line, uint32_t& lines, bool& found, const Check& check)
{
    lines = line;
    found = false;
    uint32_t code = kPoiCsvValid;
    bool cut = false;
    auto work = [&check](uint32_t at, const CSVRow& row, LineCheck& out) {
        if (row.IsEmptyLine()) {
            out.blank = true;
            return;
        }
        XLogCapture capture;
        out.code = check(row, at, out.dataRow);
        if (out.code != kPoiCsvValid)
            out.lines = capture.TakeLines();
    };
    csvpipeline::ForEachLine<LineCheck>(WorkerPool::Shared(), parser, separator, line, work,
                                        [&](uint32_t at, bool lineCut, LineCheck& out) {
                                            lines = at;
                                            if (lineCut) {
                                                cut = true; // a line cut by a read failure is not checked
                                                return false;
                                            }
                                            if (out.blank)
                                                return true;
                                            if (out.code != kPoiCsvValid) {
                                                XLogger::Instance()->Replay(out.lines);
                                                code = out.code;
                                                return false;
                                            }
                                            found = found || out.dataRow;
                                            return true;
                                        });
    if (code != kPoiCsvValid)
        return code;
    if (cut || parser.ReadFailed()) {
        XLogger::Instance()->Log(XLOG_USER, "Error: Validation failed! Could not read file!");
        return kPoiCsvCannotOpen;
    }
    return kPoiCsvValid;
}
} // namespace

uint32_t ValidateStdCsvRows(InputStream& input, uint32_t& lines)
{
    XLogger* log = XLogger::Instance();
    CSVParser parser(&input, QLatin1Char(';'));
    parser.AcceptUtf8Bom();
    lines = 1;
    parser.ReadRow(); // the header, taken as it comes
    bool found = false;
    return CheckRows(parser, QLatin1Char(';'), 1, lines, found,
                     [log](const CSVRow& row, uint32_t line, bool&) -> uint32_t {
                         if (row.IsTruncated() || row.GetFieldCount() != StdCsvHandler::kColumns) {
                             log->Log(XLOG_USER, "ERROR: Parameters in line %u are missing!", line);
                             return kPoiCsvWrongFieldCount;
                         }
                         for (const MandatoryColumn& m : kStdMandatory) {
                             if (row.IsFieldBlank(m.column)) {
                                 log->Log(XLOG_USER, m.message, line);
                                 return CsvHandler::MissingFieldCode(static_cast<uint32_t>(m.column), line);
                             }
                         }
                         return kPoiCsvValid;
                     });
}

uint32_t ValidateNonStdCsvRows(InputStream& input, uint32_t& lines)
{
    XLogger* log = XLogger::Instance();
    CSVParser parser(&input, QLatin1Char(','));
    parser.AcceptUtf8Bom();
    bool found = false;
    const uint32_t code = CheckRows(
        parser, QLatin1Char(','), 0, lines, found, [log](const CSVRow& row, uint32_t line, bool& dataRow) -> uint32_t {
            if (!row.IsTruncated() && (StartsWithSemicolon(row.GetField(0)) || row.GetFieldCount() == 1))
                return kPoiCsvValid; // a comment
            const int count = row.GetFieldCount();
            if (row.IsTruncated() || count < NonStdCsvHandler::kMinColumns || count > NonStdCsvHandler::kMaxColumns) {
                log->Log(XLOG_USER, "ERROR: Wrong numbers of parameters in line %u!", line);
                return kPoiCsvWrongFieldCount;
            }
            for (int column = 0; column < 3; ++column) {
                if (row.IsFieldBlank(column)) {
                    log->Log(XLOG_USER, "ERROR in line %u!", line);
                    return CsvHandler::MissingFieldCode(static_cast<uint32_t>(column), line);
                }
            }
            dataRow = true;
            return kPoiCsvValid;
        });
    if (code != kPoiCsvValid)
        return code;
    if (!found) {
        log->Log(XLOG_USER, "No valid line found in file!");
        return kPoiCsvNoDataRow;
    }
    return kPoiCsvValid;
}

uint32_t ValidateCsvFile(const MrString& fileName, uint32_t openErrorCategory,
                         uint32_t (*rows)(InputStream&, uint32_t&), uint32_t& lines)
{
    XLogger* log = XLogger::Instance();
    lines = 0;
    File file(fileName, File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal);
    if (file.Open() != kStreamOk) {
        log->Log(openErrorCategory, "Error: Validation failed! Could not open file!");
        return kPoiCsvCannotOpen;
    }
    const uint32_t code = rows(file, lines);
    file.Close();
    if (code == kPoiCsvValid)
        log->Log(XLOG_USER, "%u lines processed", lines);
    return code;
}
