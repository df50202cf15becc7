// The POI file forms the sync tool writes from a downloaded table: comma files for Navman's
// POI compiler and Garmin's POI loader, and the semicolon files of the two map compilers
// (12 columns for the GUI compiler, 14 for the console compiler).
//
// A table payload holds one POI a line: longitude|latitude|name. A line ends at a line feed,
// a carriage return before it included. The first line that is empty or has no '|' after its
// first character ends the table. A coordinate is read as ParseDouble reads it (white space
// around it trimmed, an exponent read, conversion stopping at the first character that does not
// fit, read whole however long): a line whose longitude or latitude holds no number, or lies off
// -180..180 (longitude) or -90..90 (latitude), is skipped. The number's own text is written
// (" 8.5 " as 8.5, "1e1" as 1e1, "8.5abc" as 8.5).
#pragma once

#include <string>
#include <vector>

#include "Platform/LocalFiles.h"

struct PoiPayloadRow {
    std::string longitude;
    std::string latitude;
    std::string name;
};

// The usable rows of a payload, in order.
std::vector<PoiPayloadRow> ReadPayloadRows(const std::string& payload);
// The usable rows again as a payload ("lon|lat|name\n" each), for writers that parse it.
std::string CleanPayload(const std::string& payload);

// "lon,lat,\"name\"\n" per POI (a double quote in a name doubled), no header.
std::string FormatCommaCsv(const std::string& payload, int& rows);
// Header and one row per POI: country "DEU", the type code, the name in double quotes with
// ';' made a blank (in the 14-column form a '"' is doubled, in the 12-column form, whose reader
// knows no escape, it becomes '\''), longitude, latitude and national importance 0.
std::string FormatCompilerCsv(const std::string& payload, const std::string& typeCode, bool fourteenColumns, int& rows);

// Both write the whole file in one write and return the number of POI rows (-1 when the write
// failed).
int WriteCommaCsv(LocalFiles::AtomicFile& file, const std::string& payload);
int WriteCompilerCsv(LocalFiles::AtomicFile& file, const std::string& payload, const std::string& typeCode,
                     bool fourteenColumns);
