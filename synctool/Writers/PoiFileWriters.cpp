/*
 * Parses a downloaded POI table into checked rows and turns them into the text of the comma and
 * semicolon files. ReadPayloadRows is the one parser: CleanPayload and both Format functions start
 * from its rows, so they agree on which POIs count. The Write functions build the complete text in
 * memory, hand it to the file in a single write and return the row count that formatting produced.
 */
#include "synctool/Writers/PoiFileWriters.h"

#include "synctool/Common/DecimalText.h"

namespace {

// The number a coordinate field holds, as ParseDouble reads it (white space around it trimmed,
// an exponent read, the rest after the number ignored), when it lies within -limit..limit.
bool Coordinate(const std::string& field, double limit, std::string& number)
{
    double value = 0.0;
    return SyncTool::ReadDecimalPrefix(field, number, value) && value >= -limit && value <= limit;
}

std::string Field(const std::string& line, size_t& pos)
{
    // npos says that the last field has been taken, so missing fields come out empty: "8.5|50.1"
    // gives an empty name, and its row is still kept.
    if (pos == std::string::npos)
        return {};
    const size_t bar = line.find('|', pos);
    std::string f = line.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
    pos = bar == std::string::npos ? std::string::npos : bar + 1;
    return f;
}

std::string Replace(std::string s, char what, const std::string& with)
{
    std::string out;
    for (char c : s) {
        if (c == what)
            out += with;
        else
            out += c;
    }
    return out;
}

int WriteWhole(LocalFiles::AtomicFile& file, const std::string& text, int rows)
{
    // A result of 0 is a successful write with no usable rows, so callers must test for -1 to find
    // a failure.
    return file.Write(text.data(), text.size()) ? rows : -1;
}

} // namespace

std::vector<PoiPayloadRow> ReadPayloadRows(const std::string& payload)
{
    std::vector<PoiPayloadRow> rows;
    size_t start = 0;
    while (start < payload.size()) {
        size_t end = payload.find('\n', start);
        std::string line = payload.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? payload.size() : end + 1;
        // A carriage return is dropped only in front of a line feed; one at the very end of the
        // payload stays part of the line.
        if (!line.empty() && line.back() == '\r' && end != std::string::npos)
            line.pop_back();
        const size_t bar = line.find('|');
        if (line.empty() || bar == std::string::npos || bar == 0)
            break;
        size_t pos = 0;
        PoiPayloadRow row;
        const std::string longitude = Field(line, pos);
        const std::string latitude = Field(line, pos);
        row.name = Field(line, pos);
        // A bad coordinate drops just this row, while the check above ends the whole table. Text
        // after a third '|' is not read, so "8.5|50.1|Cafe|x" has the name Cafe.
        if (Coordinate(longitude, 180.0, row.longitude) && Coordinate(latitude, 90.0, row.latitude))
            rows.push_back(std::move(row));
    }
    return rows;
}

std::string CleanPayload(const std::string& payload)
{
    std::string out;
    // The join needs no escapes: a name ends at the first '|' or line feed, so it contains
    // neither.
    for (const PoiPayloadRow& r : ReadPayloadRows(payload))
        out += r.longitude + "|" + r.latitude + "|" + r.name + "\n";
    return out;
}

std::string FormatCommaCsv(const std::string& payload, int& rows)
{
    std::string out;
    rows = 0;
    for (const PoiPayloadRow& r : ReadPayloadRows(payload)) {
        out += r.longitude + "," + r.latitude + ",\"" + Replace(r.name, '"', "\"\"") + "\"\n";
        ++rows;
    }
    return out;
}

std::string FormatCompilerCsv(const std::string& payload, const std::string& typeCode, bool fourteenColumns, int& rows)
{
    std::string out = fourteenColumns ? "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;"
                                        "Telephone;NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n"
                                      : "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;"
                                        "Telephone;NationalImportance;SourceID\n";
    rows = 0;
    for (const PoiPayloadRow& r : ReadPayloadRows(payload)) {
        // The semicolon goes even though the name is quoted. The name A;"B" becomes A ""B"" with
        // 14 columns and A 'B' with 12.
        std::string name = Replace(r.name, ';', " ");
        name = fourteenColumns ? Replace(name, '"', "\"\"") : Replace(name, '"', "'");
        // The empty fields keep the places of the header: four between name and longitude, the
        // telephone after the latitude and SourceID after the 0. A change to the columns must be
        // made in both.
        out += "DEU;" + typeCode + ";\"" + name + "\";;;;;" + r.longitude + ";" + r.latitude + ";;0;";
        out += fourteenColumns ? ";;\n" : "\n";
        ++rows;
    }
    return out;
}

int WriteCommaCsv(LocalFiles::AtomicFile& file, const std::string& payload)
{
    int rows = 0;
    const std::string text = FormatCommaCsv(payload, rows);
    return WriteWhole(file, text, rows);
}

int WriteCompilerCsv(LocalFiles::AtomicFile& file, const std::string& payload, const std::string& typeCode,
                     bool fourteenColumns)
{
    int rows = 0;
    const std::string text = FormatCompilerCsv(payload, typeCode, fourteenColumns, rows);
    return WriteWhole(file, text, rows);
}
