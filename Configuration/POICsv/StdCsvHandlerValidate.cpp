/*
 * Validates a standard-format POI file and keeps its line count, which the later import takes for
 * its progress messages.
 */
#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/CsvValidation.h"
#include "VyCommon/XLogger.h"

uint32_t StdCsvHandler::Validate(MrString fileName)
{
    XLogger* log = XLogger::Instance();
    const std::string name = fileName.ToLatin1();
    log->Log(XLOG_INPUT_FILES, "%%Validating POI file %s", name.c_str());
    log->Log(XLOG_USER, "Validating with ORVA-Standard-Format...");
    uint32_t lines = 0;
    const uint32_t code = ValidateCsvFile(fileName, XLOG_USER, ValidateStdCsvRows, lines);
    // After a failed validation the earlier count stays.
    if (code == kPoiCsvValid)
        m_numberOfLines = lines;
    return code;
}
