// Second read-only connections for other threads, and the per-thread read route to them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbClusterConfig.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbStream.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {
// Writes a cluster database holding one configuration record naming gdfFile.
void MakeFile(const std::string& file, const std::string& gdfFile)
{
    ProDatabase db(ClusterSchema());
    db.BindRecordClasses();
    ASSERT_TRUE(db.open(file, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
    DbClusterConfig cfg;
    cfg.m_gdfDbFile = gdfFile;
    insert(cfg);
    db.close();
}

// The GDF file named by the configuration record the calling thread reaches, "" for none.
std::string GdfFileSeen()
{
    dbCursor<DbClusterConfig> c;
    return c.select() == 1 ? c->m_gdfDbFile : std::string();
}

TEST(ProDatabaseReader, ReadsTheSameFileAndBindsNoClass)
{
    TempDir dir;
    const std::string file = dir.File("a.dbs");
    MakeFile(file, "a-gdf.dbs");
    ProDatabase db(ClusterSchema());
    db.BindRecordClasses();
    ASSERT_TRUE(db.open(file, dbReadOnly));
    std::unique_ptr<ProDatabase> reader = db.OpenReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->isReadOnly());
    EXPECT_EQ(reader->fileName(), file);
    EXPECT_EQ(DbClusterConfig::GetDatabase(), &db);
    {
        ProDatabase::ThreadReader route(db, *reader);
        EXPECT_EQ(GdfFileSeen(), "a-gdf.dbs");
    }
    DbClusterConfig cfg;
    EXPECT_EQ(reader->InsertRecord(DbClusterConfig::DbTable(), &cfg), 0u) << "a reader wrote";
    db.close();
    EXPECT_EQ(DbClusterConfig::GetDatabase(), nullptr) << "the reader took the class when the primary closed";
    reader->close();
    EXPECT_EQ(DbClusterConfig::GetDatabase(), nullptr);
}

TEST(ProDatabaseReader, NoReaderWhereNoSecondConnectionCanRead)
{
    TempDir dir;
    ProDatabase closed(ClusterSchema());
    EXPECT_EQ(closed.OpenReader(), nullptr) << "not open";
    ProDatabase memory(ClusterSchema());
    ASSERT_TRUE(memory.open(":memory:", dbAllAccess));
    EXPECT_EQ(memory.OpenReader(), nullptr) << "in memory";
    memory.close();
    // A writable connection keeps its file locked for itself.
    ProDatabase writer(ClusterSchema());
    ASSERT_TRUE(writer.open(dir.File("w.dbs"), dbAllAccess));
    DbClusterConfig cfg;
    ASSERT_NE(writer.InsertRecord(DbClusterConfig::DbTable(), &cfg), 0u);
    writer.commit();
    EXPECT_EQ(writer.OpenReader(), nullptr) << "exclusive writer";
    writer.close();
}

// Reads of the routed thread go to the reader (here one of another file, so that the route
// shows), nested routes unwind in order, and other threads keep reading the primary.
TEST(ProDatabaseReader, TheRouteTakesTheReadsOfItsThreadOnly)
{
    TempDir dir;
    MakeFile(dir.File("a.dbs"), "a-gdf.dbs");
    MakeFile(dir.File("b.dbs"), "b-gdf.dbs");
    MakeFile(dir.File("c.dbs"), "c-gdf.dbs");
    ProDatabase db(ClusterSchema());
    db.BindRecordClasses();
    ASSERT_TRUE(db.open(dir.File("a.dbs"), dbReadOnly));
    ProDatabase b(ClusterSchema()), c(ClusterSchema());
    ASSERT_TRUE(b.open(dir.File("b.dbs"), dbReadOnly));
    ASSERT_TRUE(c.open(dir.File("c.dbs"), dbReadOnly));
    std::unique_ptr<ProDatabase> readerB = b.OpenReader(), readerC = c.OpenReader();
    ASSERT_NE(readerB, nullptr);
    ASSERT_NE(readerC, nullptr);
    dbReference<DbClusterConfig> first(1);

    EXPECT_EQ(GdfFileSeen(), "a-gdf.dbs");
    {
        ProDatabase::ThreadReader route(db, *readerB);
        EXPECT_EQ(GdfFileSeen(), "b-gdf.dbs");
        DbClusterConfig loaded;
        ASSERT_TRUE(load(first, loaded));
        EXPECT_EQ(loaded.m_gdfDbFile, "b-gdf.dbs");
        dbStream<DbClusterConfig> stream;
        const DbClusterConfig* streamed = stream.next();
        ASSERT_NE(streamed, nullptr);
        EXPECT_EQ(streamed->m_gdfDbFile, "b-gdf.dbs");
        EXPECT_EQ(stream.next(), nullptr);
        {
            ProDatabase::ThreadReader inner(db, *readerC);
            EXPECT_EQ(GdfFileSeen(), "c-gdf.dbs");
        }
        EXPECT_EQ(GdfFileSeen(), "b-gdf.dbs");
        std::string other;
        std::thread([&] { other = GdfFileSeen(); }).join();
        EXPECT_EQ(other, "a-gdf.dbs");
        // A route for another database leaves this one alone.
        ProDatabase::ThreadReader elsewhere(b, *readerC);
        EXPECT_EQ(GdfFileSeen(), "a-gdf.dbs");
    }
    EXPECT_EQ(GdfFileSeen(), "a-gdf.dbs");
    db.close();
}
} // namespace
