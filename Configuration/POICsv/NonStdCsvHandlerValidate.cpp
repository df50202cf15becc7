#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/CsvValidation.h"
#include "VyCommon/File.h"
#include "VyCommon/XLogger.h"

uint32_t NonStdCsvHandler::Validate(MrString fileName)
{
    XLogger* log = XLogger::Instance();
    const std::string name = fileName.ToLatin1();
    log->Log(XLOG_USER, "Validating with NON-ORVA-Standard-Format...");
    log->Log(XLOG_INPUT_FILES, "%%Validating POI file %s", name.c_str());
    File file(fileName, File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal);
    if (file.Open() != kStreamOk)
    {
        log->Log(XLOG_INPUT_FILES, "Error: Validation failed! Could not open file!");
        return kPoiCsvCannotOpen;
    }
    uint32_t lines = 0;
    const uint32_t code = ValidateNonStdCsvRows(file, lines);
    file.Close();
    if (code == kPoiCsvValid)
        log->Log(XLOG_USER, "%u lines processed", lines);
    return code;
}
