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

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLinearReference.h"
#include "DatabaseInterface/DatabaseCluster/MapDrawing/DbLocationId.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "Global/GlobalHandler.h"
#include "Import/TmcFI/TMCHandlerFI.h"
#include "tests/common/AllRecords.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"
#include "tests/routing_import/RoutingTestDb.h"

namespace tmctest {

// Column lists of the exchange files as the location-table format defines them.
inline const std::vector<std::string> kPointsColumns = {
    "CID",          "TABCD",  "LCD",    "CLASS",          "TCD",        "STCD",       "JUNCTIONNUMBER",
    "RNID",         "N1ID",   "N2ID",   "POL_LCD",        "OTH_LCD",    "SEG_LCD",    "ROA_LCD",
    "INPOS",        "INNEG",  "OUTPOS", "OUTNEG",         "PRESENTPOS", "PRESENTNEG", "DIVERSIONPOS",
    "DIVERSIONNEG", "XCOORD", "YCOORD", "INTERRUPTSROAD", "URBAN"};
inline const std::vector<std::string> kRoadsColumns = {"CID",        "TABCD", "LCD",  "CLASS", "TCD",     "STCD",
                                                       "ROADNUMBER", "RNID",  "N1ID", "N2ID",  "POL_LCD", "PES_LEV"};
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

// A routing graph drawn edge by edge on top of TmcDbTest, and locations written directly.
class TmcGraphTest : public TmcDbTest {
protected:
    using LocationEdge = DbLocationId::LocationEdge;

    // Changes a stored routing edge.
    template <class F> static void Change(const dbReference<DbRoutingEdge>& e, F change)
    {
        DbRoutingEdge r = Load(e);
        change(r);
        update(e, r);
    }
    static LocationEdge At(const dbReference<DbRoutingEdge>& e, bool directionAB = true, bool internal = false)
    {
        LocationEdge l;
        l.m_routingEdgeReference = e;
        l.m_directionAB = directionAB;
        l.m_internalLocation = internal;
        return l;
    }
    // The routing edges of a list, as "#id" texts with '>' / '<' and 'i' like the dump.
    static std::vector<std::string> Names(const dbArray<LocationEdge>& list, const std::map<oid_t, std::string>& names)
    {
        std::vector<std::string> out;
        for (const LocationEdge& e : list) {
            const auto it = names.find(e.m_routingEdgeReference.getOid());
            out.push_back((it == names.end() ? "?" : it->second) + (e.m_directionAB ? "" : "<") +
                          (e.m_internalLocation ? "i" : ""));
        }
        return out;
    }
};

struct Reference {
    std::string code;
    std::string version; // none when empty
};

// TeleAtlas line features with RDS-TMC references in the GDF database, routing edges made by hand
// that list them, and a TMC handler wired to the TeleAtlas proxies and a configuration whose
// catalogue starts empty.
class TmcLineTest : public TmcGraphTest {
protected:
    void SetUp() override
    {
        TmcGraphTest::SetUp();
        config.ClearLocationTables(); // no table: nothing is filtered, every table is only logged
        handler.SetFeatureProxyFactory(&proxies);
        handler.SetClusterDbConfig(&config);
        SetAssertionAbort(false);
    }
    // A TeleAtlas road element carrying the references; its combined id.
    int64_t Line(const std::vector<Reference>& refs)
    {
        const auto from = b.Node(x, 0), to = b.Node(x + 10, 0);
        x += 100;
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        for (const Reference& r : refs)
            attributes.push_back(ta.Run({TAField::Text("RD", r.code),
                                         r.version.empty() ? TAField::Int("1L", 1) : TAField::Text("6G", r.version)}));
        const auto line = b.Line(4110, {{b.Edge(from, to), 0}}, {}, {}, attributes);
        b.EditLine(line).m_generalAttributes.m_rdsTmc.push_back(refs.empty() ? "" : refs[0].code);
        return b.EditLine(line).m_combinedLineFeatureId;
    }
    // A routing edge flagged with TMC information whose guidance edge lists the line features
    // (combined id, whether the feature runs from A to B).
    dbReference<DbRoutingEdge> TmcEdge(const std::vector<std::pair<int64_t, bool>>& features,
                                       const std::string& country = "DEU")
    {
        RoutingEdgeSpec spec;
        spec.country = country;
        const auto e = Edge(Node(x, 1000), Node(x, 2000), spec);
        x += 100;
        DbRoutingEdge r = Load(e);
        r.m_hasTMCInfo = true;
        update(e, r);
        DbGuidanceEdge g = Load(r.m_guidanceEdges[0]);
        for (const auto& [id, ab] : features) {
            DbLineFeatureRef f;
            f.m_combinedID = id;
            f.m_fromToEqualsAB = ab;
            g.m_lineFeatureList.push_back(f);
        }
        update(r.m_guidanceEdges[0], g);
        return e;
    }
    static DbLocationId Location(uint32_t id, uint8_t cc, uint8_t table)
    {
        dbCursor<DbLocationId> c;
        EXPECT_EQ(
            c.select(dbQuery("m_id =", int32_t(id), " and m_countryCode =", cc, " and m_locationTableNumber =", table)),
            1)
            << id << " " << int(cc) << "/" << int(table);
        return c.get() ? *c.get() : DbLocationId();
    }
    // The entries of a list: edge, direction and internal flag.
    static std::vector<std::tuple<oid_t, bool, bool>> Entries(const dbArray<DbLocationId::LocationEdge>& list)
    {
        std::vector<std::tuple<oid_t, bool, bool>> out;
        for (const auto& e : list)
            out.emplace_back(e.m_routingEdgeReference.getOid(), e.m_directionAB, e.m_internalLocation);
        return out;
    }
    std::vector<std::pair<int, int>> Tables() const
    {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < handler.GetLocationTables().GetSize(); ++i)
            out.emplace_back(handler.GetLocationTables()[i].m_countryCode,
                             handler.GetLocationTables()[i].m_locationTableNumber);
        return out;
    }

    GDFBuilder b{GDFBuilder::TeleAtlas};
    TeleAtlasLayer ta{b};
    int32_t x = 0;
    ClusterDbConfig config;
    FeatureProxyFactoryFDTA proxies;
    TMCHandlerFI handler;
    AllLog log;
};

// The location tables marked for the TMC export, as "country code/table", in country table order.
inline std::vector<std::string> StartFlags()
{
    std::vector<std::string> out;
    for (const DbCountryCode& c : qvftest::AllRecords<DbCountryCode>())
        for (const DbLocationTable& t : c.m_locationTableArray)
            if (t.m_startTMCExport)
                out.push_back(std::to_string(c.m_countryCodeTMC) + "/" + std::to_string(t.m_locationTableNumberTMC));
    return out;
}

inline std::vector<DbLocationId> Locations()
{
    return qvftest::AllRecords<DbLocationId>();
}
inline std::vector<DbLinearReference> LinearReferences()
{
    return qvftest::AllRecords<DbLinearReference>();
}

} // namespace tmctest
