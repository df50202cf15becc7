/*
 * Collects the rows of one location table in memory, call by call, and puts them on disk only in
 * Write. The row methods share one name list, so the order of calls decides both the row order and
 * the name ids. Location codes are copied into the rows as given, without checking that a
 * referenced road, segment or point was added. Write changes no state, so it can be repeated, also
 * after more rows.
 */
#include "tests/gdf_builder/TmcLocationFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// A file of the location-table format: the header line and the rows.
void WriteFile(const std::string& path, const std::string& header, const std::vector<std::string>& rows)
{
    // Binary mode keeps each line end a single "\n" on platforms that would translate it; an
    // existing file is replaced.
    std::ofstream out(path, std::ios::binary);
    out << header << "\n";
    for (const std::string& r : rows)
        out << r << "\n";
    if (!out)
        throw std::runtime_error("TmcLocationFiles: cannot write " + path);
}

std::string Signed(int32_t v)
{
    // Widened before abs because the magnitude of the lowest int32_t does not fit in 32 bits.
    // 4813000 becomes "+4813000" and 0 becomes "+0".
    return (v < 0 ? "-" : "+") + std::to_string(std::abs(int64_t(v)));
}

} // namespace

// m_dataset is built from m_head, which works because m_head is declared earlier in the class;
// members are initialised in declaration order. With 58 and 1 the head is "58;1;".
TmcLocationFiles::TmcLocationFiles(int countryId, int table, const std::string& countryName, const std::string& version,
                                   const std::string& comment)
    : m_head(std::to_string(countryId) + ";" + std::to_string(table) + ";"), m_countryId(countryId),
      m_dataset(m_head + countryName + ";\"" + version + "\";" + comment)
{
}

// A known text returns its old id. A new one adds exactly one row, so the id is the row's position
// counted from 1: size() + 1 before the push equals size() after it.
int TmcLocationFiles::NameId(const std::string& text)
{
    if (text.empty())
        return 0;
    auto it = m_nameIds.find(text);
    if (it == m_nameIds.end()) {
        m_names.push_back(std::to_string(m_countryId) + ";1;" + std::to_string(m_names.size() + 1) + ";\"" + text +
                          "\"");
        it = m_nameIds.emplace(text, int(m_names.size())).first;
    }
    return it->second;
}

// The runs of semicolons are empty columns and must match the POINTS.DAT header in Write: eight
// lie between ROA_LCD and XCOORD. No offsets row is added here; that takes a call of Offsets.
void TmcLocationFiles::Point(uint32_t code, const std::string& name, uint32_t segment, uint32_t road, int32_t x,
                             int32_t y)
{
    m_points.push_back(m_head + std::to_string(code) + ";P;1;3;;;" + std::to_string(NameId(name)) + ";;;;" +
                       std::to_string(segment) + ";" + std::to_string(road) + ";;;;;;;;;" + Signed(x) + ";" +
                       Signed(y) + ";;0");
}

void TmcLocationFiles::Offsets(uint32_t code, uint32_t negative, uint32_t positive)
{
    m_offsets.push_back(m_head + std::to_string(code) + ";" + std::to_string(negative) + ";" +
                        std::to_string(positive));
}

void TmcLocationFiles::Road(uint32_t code, const std::string& classes, const std::string& roadNumber,
                            const std::string& first, const std::string& second)
{
    // A separate statement fixes the order, since the operands of one + expression may be
    // evaluated in either order. On a fresh table, first "Muenchen" and second "Salzburg" give the
    // ids 2 and 1, written as "2;1".
    const int secondId = NameId(second); // the second name first, as the towns' files have them
    const std::string ids = std::to_string(NameId(first)) + ";" + std::to_string(secondId);
    m_roads.push_back(m_head + std::to_string(code) + ";L;" + classes + ";\"" + roadNumber + "\";0;" + ids + ";0;0");
}

void TmcLocationFiles::Segment(uint32_t code, const std::string& roadNumber, const std::string& first,
                               const std::string& second, uint32_t road)
{
    const int secondId = NameId(second); // the second name first, as the towns' files have them
    const std::string ids = std::to_string(NameId(first)) + ";" + std::to_string(secondId);
    // The last column ties the segment to its road's code; a row from Road ends in two zeros
    // instead.
    m_segments.push_back(m_head + std::to_string(code) + ";L;1;1;\"" + roadNumber + "\";0;" + ids + ";" +
                         std::to_string(road));
}

void TmcLocationFiles::Write(const std::string& folder) const
{
    std::filesystem::create_directories(folder);
    // Adds the slash only where it is missing, so "out" and "out/" lead to the same files.
    const std::string at = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    WriteFile(at + "LOCATIONDATASETS.DAT", "CID;TABCD;DCOMMENT;VERSION;VERSIONDESCRIPTION", {m_dataset});
    WriteFile(at + "NAMES.DAT", "CID;LID;NID;NAME", m_names);
    WriteFile(at + "POINTS.DAT",
              "CID;TABCD;LCD;CLASS;TCD;STCD;JUNCTIONNUMBER;RNID;N1ID;N2ID;POL_LCD;OTH_LCD;SEG_LCD;ROA_LCD;INPOS;"
              "INNEG;OUTPOS;OUTNEG;PRESENTPOS;PRESENTNEG;DIVERSIONPOS;DIVERSIONNEG;XCOORD;YCOORD;INTERRUPTSROAD;URBAN",
              m_points);
    WriteFile(at + "POFFSETS.DAT", "CID;TABCD;LCD;NEG_OFF_LCD;POS_OFF_LCD", m_offsets);
    WriteFile(at + "ROADS.DAT", "CID;TABCD;LCD;CLASS;TCD;STCD;ROADNUMBER;RNID;N1ID;N2ID;POL_LCD;PES_LEV", m_roads);
    WriteFile(at + "SEGMENTS.DAT", "CID;TABCD;LCD;CLASS;TCD;STCD;ROADNUMBER;RNID;N1ID;N2ID;ROA_LCD", m_segments);
}
