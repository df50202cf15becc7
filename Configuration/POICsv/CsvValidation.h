#pragma once
// The row checks of the two POI file formats over any input stream. The handlers' Validate
// opens the file and calls these; tests and the fuzzer call them on memory streams.
// Both stream the input row by row: memory does not grow with the number of rows.
//
// Standard format: line 1 is the header (not checked); every further non-blank row must have
// exactly 14 fields; the mandatory columns are tested in the order 0, 1, 10, 7, 8.
// Non-standard format: blank rows, rows whose first field begins with ';' and rows of one field
// are skipped; the others need 3..12 fields and non-blank fields 0, 1 and 2.
// A row longer than the CSV reader's line limit counts as a row with the wrong field count.
// A read failure before the end of the data is reported like a file that cannot be read
// (0x30000000, "Error: Validation failed! Could not read file!").

#include <cstdint>

class InputStream;
class MrString;

// Returns the validation code; 'lines' is the number of physical lines read (also on error:
// the line of the error).
uint32_t ValidateStdCsvRows(InputStream& input, uint32_t& lines);
uint32_t ValidateNonStdCsvRows(InputStream& input, uint32_t& lines);

// The file part of the handlers' Validate: opens the file (a failure is logged on
// openErrorCategory and returns 0x30000000), runs 'rows' over it and logs "<n> lines processed"
// when the file is valid.
uint32_t ValidateCsvFile(const MrString& fileName, uint32_t openErrorCategory,
                         uint32_t (*rows)(InputStream&, uint32_t&), uint32_t& lines);
