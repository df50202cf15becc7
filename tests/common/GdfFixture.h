#pragma once
// A GDF database of one data flavour for one test: describe it in `b`, then Open(). Assertion
// reports and log lines are counted from the start of the test. OpenCountries() gives the test a
// cluster database whose country table knows a few countries (for the line proxies' country
// codes). The flavours' fixtures derive from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseGDF/DBHelper/GDFName.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/VyContainer/VyArray.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/GDFBuilder.h"

class GdfFixture : public ::testing::Test {
protected:
    GdfFixture(GDFBuilder::Flavour flavour, const char* prefix) : b(flavour), m_prefix(prefix) {}
    void SetUp() override
    {
        SetAssertionAbort(false);
        path = TempPath("");
        std::remove(path.c_str());
    }
    void TearDown() override
    {
        if (opened)
            ProDatabase::GDF().close();
        std::remove(path.c_str());
        if (countriesOpened) {
            ProDatabase::Cluster().close();
            std::remove(clusterPath.c_str());
        }
    }
    std::string TempPath(const std::string& what) const
    {
        return ::testing::TempDir() + m_prefix + what +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dbs";
    }
    void Open()
    {
        b.WriteFile(path);
        ASSERT_TRUE(ProDatabase::GDF().open(path, dbReadOnly));
        ProDatabase::GDF().BindRecordClasses();
        opened = true;
    }
    // A cluster database with the countries DEU 49, GBR 44, FRA 33, USA 100, CAN 200, CHN 219.
    void OpenCountries()
    {
        clusterPath = TempPath("cluster_");
        std::remove(clusterPath.c_str());
        ASSERT_TRUE(ProDatabase::Cluster().open(clusterPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::Cluster().BindRecordClasses();
        countriesOpened = true;
        const struct {
            uint8_t id;
            const char* iso3;
        } countries[] = {{49, "DEU"}, {44, "GBR"}, {33, "FRA"}, {100, "USA"}, {200, "CAN"}, {219, "CHN"}};
        for (const auto& c : countries) {
            DbCountryCode code;
            code.m_id = c.id;
            code.m_iso3 = c.iso3;
            ASSERT_FALSE(insert(code).isNull());
        }
    }
    // The proxy protocol: forget the previous record, then stand on ref.
    template <class Proxy, class Ref> static void Go(Proxy& p, const Ref& ref)
    {
        p.ResetCache();
        ASSERT_NE(p.m_cursor.at(ref), nullptr);
    }
    // Reports of one source and line since the test began.
    int Reports(const std::string& source, int line) const { return log.Count(Asserts::Text(source, line)); }
    int AllReports() const { return int(asserts.Count()); }

    static std::vector<std::string> Texts(VyArrayExtL<GDFName>& names)
    {
        std::vector<std::string> out;
        for (GDFName& n : names)
            out.emplace_back(n.GetText());
        return out;
    }

    GDFBuilder b;
    std::string path, clusterPath;
    bool opened = false, countriesOpened = false;
    AllLog log;
    Asserts asserts;

private:
    std::string m_prefix;
};
