/*
 * Announces the check in the log, then has ValidateCsvFile open the file and apply the
 * non-standard row rules.
 */
#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/CsvValidation.h"
#include "VyCommon/XLogger.h"

uint32_t NonStdCsvHandler::Validate(MrString fileName)
{
    XLogger* log = XLogger::Instance();
    const std::string name = fileName.ToLatin1();
    log->Log(XLOG_USER, "Validating with NON-ORVA-Standard-Format...");
    log->Log(XLOG_INPUT_FILES, "%%Validating POI file %s", name.c_str());
    // Local only: m_numberOfLines stays unchanged here.
    uint32_t lines = 0;
    return ValidateCsvFile(fileName, XLOG_INPUT_FILES, ValidateNonStdCsvRows, lines);
}
