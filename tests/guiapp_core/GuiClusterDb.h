/*
 * Opens a truncated cluster database in the private folder of each test and closes it again
 * afterwards. SetUp works on the instance behind ProDatabase::Cluster(), which the code under test
 * shares, and All then reads back the stored records of one class. Write puts an input file beside
 * the database and returns its path.
 */
#pragma once
// A fresh cluster database for a test of the GUI compiler core, bound to the record classes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "tests/common/AllRecords.h"
#include "tests/guiapp_core/GuiTestSupport.h"

namespace guitest {

class ClusterDbTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_dbPath = (m_dir / "PoiCluster.dbs").string();
        ProDatabase& db = ProDatabase::Cluster();
        ASSERT_TRUE(db.open(m_dbPath, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        db.BindRecordClasses();
    }
    void TearDown() override
    {
        // The database is closed before the base class deletes the folder that holds its file.
        ProDatabase::Cluster().close();
        TempFolderTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const fs::path p = m_dir / name;
        WriteWhole(p, bytes);
        return p.string();
    }
    template <class T> std::vector<T> All() { return qvftest::AllRecords<T>(); }
    std::string m_dbPath;
};

} // namespace guitest
