/*
 * Turns a table description with public fields into the exchange files in a single call. Rows and
 * name ids are built in local variables and the description is left untouched, so writing twice
 * starts the ids afresh and does not pile up rows. Points are handled before roads and segments,
 * which gives their names the lower ids. All rows are ready before the first file is opened, as
 * NAMES.DAT needs the names of both groups.
 */
#include "tests/gdf_builder/TmcLocationTables.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace {

// A file of the location-table format: the header line and the rows.
void WriteFile(const std::string& path, const std::string& header, const std::vector<std::string>& rows)
{
    std::ofstream out(path, std::ios::binary);
    out << header << "\n";
    for (const std::string& r : rows)
        out << r << "\n";
    // A failed open also ends up here: the stream stays in its failed state and the writes before
    // this check do nothing.
    if (!out)
        throw std::runtime_error("TmcLocationTable: cannot write " + path);
}

std::string Signed(int32_t v)
{
    // std::to_string already supplies the minus, so only the plus is added: 1159001 becomes
    // "+1159001", -5 stays "-5".
    return (v < 0 ? "" : "+") + std::to_string(v);
}

} // namespace

void TmcLocationTable::Write(const std::string& folder) const
{
    std::filesystem::create_directories(folder);
    const std::string at = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    const std::string head = std::to_string(countryId) + ";" + std::to_string(table) + ";";
    std::vector<std::string> names;
    std::map<std::string, int> nameIds;
    // Captures names and nameIds by reference, so the loops below share one numbering. An empty
    // text yields 0 and no row; a repeated text yields its first id again.
    auto nameId = [&](const std::string& text) {
        if (text.empty())
            return 0;
        auto it = nameIds.find(text);
        if (it == nameIds.end()) {
            names.push_back(std::to_string(countryId) + ";1;" + std::to_string(names.size() + 1) + ";\"" + text +
                            "\"");
            it = nameIds.emplace(text, int(names.size())).first;
        }
        return it->second;
    };
    // The local points hides the member of the same name, which is why the loop reads
    // this->points.
    std::vector<std::string> points, offsets;
    for (const Point& p : this->points) {
        points.push_back(head + std::to_string(p.code) + ";P;1;3;;;" + std::to_string(nameId(p.name)) + ";;;;" +
                         std::to_string(p.segment) + ";" + std::to_string(p.road) + ";;;;;;;;;" + Signed(p.x) + ";" +
                         Signed(p.y) + ";;0");
        // A point gets its offsets row even when both neighbours are 0, so the two files have
        // equal numbers of rows.
        offsets.push_back(head + std::to_string(p.code) + ";" + std::to_string(p.negative) + ";" +
                          std::to_string(p.positive));
    }
    std::vector<std::string> roadRows, segmentRows;
    for (const Linear& r : roads) {
        const std::string ids = std::to_string(nameId(r.first)) + ";" + std::to_string(nameId(r.second));
        // The flag picks the file and with it the fields used: road matters only for a segment,
        // motorway only for a road. A road 400 with motorway false gets the classes "2;0", while
        // segments carry "1;1" regardless.
        if (r.segment)
            segmentRows.push_back(head + std::to_string(r.code) + ";L;1;1;\"" + r.roadNumber + "\";0;" + ids + ";" +
                                  std::to_string(r.road));
        else
            roadRows.push_back(head + std::to_string(r.code) + ";L;" + (r.motorway ? "1;1" : "2;0") + ";\"" +
                               r.roadNumber + "\";0;" + ids + ";0;0");
    }
    // The dataset row is the only one built here, since it depends on no name id.
    WriteFile(at + "LOCATIONDATASETS.DAT", "CID;TABCD;DCOMMENT;VERSION;VERSIONDESCRIPTION",
              {head + countryName + ";\"" + version + "\";" + comment});
    WriteFile(at + "NAMES.DAT", "CID;LID;NID;NAME", names);
    WriteFile(at + "POINTS.DAT",
              "CID;TABCD;LCD;CLASS;TCD;STCD;JUNCTIONNUMBER;RNID;N1ID;N2ID;POL_LCD;OTH_LCD;SEG_LCD;ROA_LCD;INPOS;"
              "INNEG;OUTPOS;OUTNEG;PRESENTPOS;PRESENTNEG;DIVERSIONPOS;DIVERSIONNEG;XCOORD;YCOORD;INTERRUPTSROAD;URBAN",
              points);
    WriteFile(at + "POFFSETS.DAT", "CID;TABCD;LCD;NEG_OFF_LCD;POS_OFF_LCD", offsets);
    WriteFile(at + "ROADS.DAT", "CID;TABCD;LCD;CLASS;TCD;STCD;ROADNUMBER;RNID;N1ID;N2ID;POL_LCD;PES_LEV", roadRows);
    WriteFile(at + "SEGMENTS.DAT", "CID;TABCD;LCD;CLASS;TCD;STCD;ROADNUMBER;RNID;N1ID;N2ID;ROA_LCD", segmentRows);
}
