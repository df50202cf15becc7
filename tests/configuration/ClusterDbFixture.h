#ifndef TESTS_CONFIGURATION_CLUSTERDBFIXTURE_H
#define TESTS_CONFIGURATION_CLUSTERDBFIXTURE_H

// A fresh cluster database in the test's temporary folder, bound to the record classes, plus
// helpers to write small POI files.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "tests/common/AllRecords.h"
#include "tests/common/LogCapture.h"

class ClusterDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbPath = ::testing::TempDir() + "qvf_config_cluster_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dbs";
        std::remove(dbPath.c_str());
        ProDatabase& db = ProDatabase::Cluster();
        ASSERT_TRUE(db.open(dbPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        db.BindRecordClasses();
    }
    void TearDown() override
    {
        ProDatabase::Cluster().close();
        std::remove(dbPath.c_str());
        for (const std::string& f : files) {
            std::remove(f.c_str());
        }
    }
    // Writes the bytes as they are (Latin-1 fixtures) and returns the path.
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = ::testing::TempDir() + "qvf_config_" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        files.push_back(path);
        return path;
    }
    template <class T> std::vector<T> All() { return qvftest::AllRecords<T>(); }

    std::string dbPath;
    std::vector<std::string> files;
    LogCapture log;
};

#endif
