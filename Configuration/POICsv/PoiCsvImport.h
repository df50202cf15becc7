#ifndef CONFIGURATION_POICSV_POICSVIMPORT_H
#define CONFIGURATION_POICSV_POICSVIMPORT_H

// Import of POI CSV files into the cluster database: the work behind StdCsvHandler::Parse and
// NonStdCsvHandler::Parse. Each created POI is one DbPOI record (export zone 1), for the
// standard format with a DbPOIExtensionGeneric record for the extension columns.
//
// Parse has no result; callers that must know whether the file was read to its end (the POI
// import handler) call ParseStandard / ParseNonStandard, which answer false when the file could
// not be opened or a read failed part-way, or the database refused a record.
//
// A bad row is skipped with its message(s) ("... in line %d ... No POI created!") and the parse
// goes on; one row may log several messages. The closing lines count the rows so left out. Rows
// the format allows but the map cannot take as they are get one warning line each and are
// imported: an unknown country code (standard: no country, non-standard: the file's country
// code), a type of a non-standard row that is no number from 0 to 65535 (the file's type), a
// national importance outside 0..255 (its low 8 bits decide), an invalid telephone number of a
// non-standard row (left out), control characters in a text field (removed).
//
// A file is Latin-1, or UTF-8 when it begins with the UTF-8 byte-order mark; the texts are stored
// in Latin-1 either way (characters beyond it become '?').

#include <cstdint>

#include "Configuration/POICsv/CsvHandler.h"
#include "VyCommon/MrString.h"
#include "VyCommon/XLogger.h"

class InputStream;

namespace PoiCsvImport {

// The export zone of every POI of a POI file, whatever the zones of a GDF database beside it.
constexpr int32_t kExportZone = 1;

struct Result {
    bool opened = false;      // the file could be opened
    bool readFailed = false;  // a read failed before the end of the data
    bool storeFailed = false; // the database refused a record
    uint32_t lines = 0;       // physical lines read
    uint32_t poisCreated = 0;
    uint32_t rowsRejected = 0;      // data rows that created no POI
    uint32_t telephonesLeftOut = 0; // POIs created without their (unusable) telephone number

    bool Succeeded() const { return opened && !readFailed && !storeFailed; }
};

// Standard format (14 columns, ';', header row). 'handler' gives the line count of the
// preceding validation (progress messages). True when Result::Succeeded.
bool ParseStandard(const CsvHandler& handler, const MrString& fileName, Result& result);
// Non-standard format (3..12 columns, ','); 'handler' gives the POI type and country code.
bool ParseNonStandard(const CsvHandler& handler, const MrString& fileName, Result& result);

// The row loops over any stream (the file versions open the file and call these).
void ParseStandardRows(const CsvHandler& handler, InputStream& input, Result& result);
void ParseNonStandardRows(const CsvHandler& handler, InputStream& input, Result& result);

// Removes the control characters (a NUL byte above all) of one stored text field, which would
// cut or corrupt it, with one warning naming the column and the line: "Warning: Control
// characters removed from column '%s' in line %u!" (message id logId). True when there were any.
bool CleanTextField(std::string& text, const char* column, uint32_t line, uint32_t logId = XLOG_USER);

} // namespace PoiCsvImport

#endif
