#pragma once
// A GDF database in a temporary file, opened as ProDatabase::GDF() and bound to the record
// classes; Use() writes a builder's description into it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "tests/gdf_builder/GDFBuilder.h"

class GdfDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = ::testing::TempDir() + "qvf_gdf_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".dbs";
        std::remove(path.c_str());
        ASSERT_TRUE(ProDatabase::GDF().open(path, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::GDF().BindRecordClasses();
    }
    void TearDown() override
    {
        ProDatabase::GDF().close();
        std::remove(path.c_str());
    }
    void Use(const GDFBuilder& b) { b.Write(ProDatabase::GDF()); }

    std::string path;
};

#include "tests/common/AssertionCount.h"

// Assertions reported while it lives.
