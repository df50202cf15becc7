#pragma once
// A GDF database and a cluster database in temporary files, both open and bound to their record
// classes, for the tests of the GUI compiler's map drawing chain.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/AllRecords.h"
#include "tests/common/AssertionCount.h"
#include "tests/gdf_builder/GDFBuilder.h"

class MapDrawingDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAssertionAbort(false);
        // A folder of its own, so that runs of this program side by side never share a file.
        std::string folder = ::testing::TempDir() + "qvf_guimap_XXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        const std::string base = folder + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_gdfPath = base + "_gdf.dbs";
        m_clusterPath = base + "_cluster.dbs";
        ASSERT_TRUE(ProDatabase::GDF().open(m_gdfPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::GDF().BindRecordClasses();
        ASSERT_TRUE(ProDatabase::Cluster().open(m_clusterPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::Cluster().BindRecordClasses();
    }
    void TearDown() override
    {
        ProDatabase::GDF().close();
        ProDatabase::Cluster().close();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    void Use(const GDFBuilder& b) { b.Write(ProDatabase::GDF()); }
    // A country of the country table.
    static void AddCountry(uint8_t id, const std::string& iso3)
    {
        DbCountryCode c;
        c.m_id = id;
        c.m_iso3 = iso3;
        insert(c);
    }
    template <class T> static std::vector<T> All() { return qvftest::AllRecords<T>(); }
    template <class T> static T Load(const dbReference<T>& ref)
    {
        T record;
        EXPECT_TRUE(load(ref, record));
        return record;
    }
    // A route-number attribute set: "&R" name, optionally "@7" type.
    static dbReference<DbSegmentedAttribute> RouteSet(GDFBuilder& b, const std::string& number, int type)
    {
        std::vector<DbSegAttributeField> fields = {GDFBuilder::NameField("&R", b.Name(number, "GER"))};
        if (type >= 0)
            fields.push_back(GDFBuilder::IntField("@7", type));
        fields.push_back(GDFBuilder::IntField("#R", 1));
        return b.Attribute(fields);
    }

    std::string m_folder;
    std::string m_gdfPath;
    std::string m_clusterPath;
};
