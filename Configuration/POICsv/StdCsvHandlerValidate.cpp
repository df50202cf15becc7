#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/CsvValidation.h"
#include "VyCommon/File.h"
#include "VyCommon/XLogger.h"

uint32_t StdCsvHandler::Validate(MrString fileName)
{
    XLogger* log = XLogger::Instance();
    const std::string name = fileName.ToLatin1();
    log->Log(XLOG_INPUT_FILES, "%%Validating POI file %s", name.c_str());
    log->Log(XLOG_USER, "Validating with ORVA-Standard-Format...");
    File file(fileName, File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal);
    if (file.Open() != kStreamOk)
    {
        log->Log(XLOG_USER, "Error: Validation failed! Could not open file!");
        return kPoiCsvCannotOpen;
    }
    uint32_t lines = 0;
    const uint32_t code = ValidateStdCsvRows(file, lines);
    file.Close();
    if (code == kPoiCsvValid)
    {
        log->Log(XLOG_USER, "%u lines processed", lines);
        m_numberOfLines = lines;
    }
    return code;
}
