#pragma once
// Support of the TMC import tests: a cluster database with the built-in country table (beside a
// GDF database the test may write), a folder of location-table exchange files written from
// rows given by column name, and short forms of the records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLinearReference.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "Global/GlobalHandler.h"
#include "tests/common/AllRecords.h"
#include "tests/routing_import/RoutingTestDb.h"

namespace tmctest {

// Column lists of the exchange files as the location-table format defines them.
inline const std::vector<std::string> kPointsColumns = {
    "CID",      "TABCD",    "LCD",         "CLASS",        "TCD",        "STCD",       "JUNCTIONNUMBER",
    "RNID",     "N1ID",     "N2ID",        "POL_LCD",      "OTH_LCD",    "SEG_LCD",    "ROA_LCD",
    "INPOS",    "INNEG",    "OUTPOS",      "OUTNEG",       "PRESENTPOS", "PRESENTNEG", "DIVERSIONPOS",
    "DIVERSIONNEG", "XCOORD", "YCOORD",    "INTERRUPTSROAD", "URBAN"};
inline const std::vector<std::string> kRoadsColumns = {"CID",  "TABCD", "LCD",  "CLASS",   "TCD",    "STCD",
                                                       "ROADNUMBER", "RNID", "N1ID", "N2ID", "POL_LCD", "PES_LEV"};
inline const std::vector<std::string> kSegmentsColumns = {"CID",        "TABCD", "LCD",  "CLASS", "TCD",    "STCD",
                                                          "ROADNUMBER", "RNID",  "N1ID", "N2ID",  "ROA_LCD"};
inline const std::vector<std::string> kOffsetsColumns = {"CID", "TABCD", "LCD", "NEG_OFF_LCD", "POS_OFF_LCD"};
inline const std::vector<std::string> kNamesColumns = {"CID", "LID", "NID", "NAME"};
inline const std::vector<std::string> kDataSetsColumns = {"CID", "TABCD", "DCOMMENT", "VERSION", "VERSIONDESCRIPTION"};

using Row = std::map<std::string, std::string>;

// One line of a file: the row's values in column order, "" for a column it does not name, "0"
// for the last one (a separator at the end of a line adds no field: an empty last field would
// shorten the row).
inline std::string Line(const std::vector<std::string>& columns, const Row& row)
{
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto it = row.find(columns[i]);
        const std::string fallback = i + 1 == columns.size() ? "0" : "";
        line += (i ? ";" : "") + (it == row.end() ? fallback : it->second);
    }
    for (const auto& entry : row)
        if (std::find(columns.begin(), columns.end(), entry.first) == columns.end())
            ADD_FAILURE() << "no column " << entry.first;
    return line;
}

inline std::string Table(const std::vector<std::string>& columns, const std::vector<Row>& rows,
                         const std::string& lineEnd = "\n")
{
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i)
        text += (i ? ";" : "") + columns[i];
    text += lineEnd;
    for (const Row& r : rows)
        text += Line(columns, r) + lineEnd;
    return text;
}

// A folder of exchange files below the test's scratch folder (removed with the object).
class TableFolder {
public:
    explicit TableFolder(const std::string& name)
    {
        const char* scratch = std::getenv("TEST_TMPDIR");
        m_path = std::string(scratch && *scratch ? scratch : ::testing::TempDir().c_str()) + "tmc-" + name + "/";
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TableFolder() { std::filesystem::remove_all(m_path); }
    TableFolder(const TableFolder&) = delete;
    TableFolder& operator=(const TableFolder&) = delete;

    const std::string& Path() const { return m_path; }
    void Write(const std::string& file, const std::string& content) const
    {
        std::ofstream(m_path + file, std::ios::binary) << content;
    }
    void Write(const std::string& file, const std::vector<std::string>& columns, const std::vector<Row>& rows) const
    {
        Write(file, Table(columns, rows));
    }

private:
    std::string m_path;
};

// A fresh cluster database holding the built-in country table, and the GDF database of
// RoutingDbTest (written by OpenGdf).
class TmcDbTest : public RoutingDbTest {
protected:
    void SetUp() override
    {
        RoutingDbTest::SetUp();
        GlobalHandler().Run();
    }
};

inline std::vector<DbLocationId> Locations()
{
    return qvftest::AllRecords<DbLocationId>();
}
inline std::vector<DbLinearReference> LinearReferences()
{
    return qvftest::AllRecords<DbLinearReference>();
}

} // namespace tmctest
