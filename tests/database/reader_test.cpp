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

// A writer that shares its file lets readers read what it committed, on other threads too; once
// they are closed and it keeps the file again, it writes, and new readers are refused.
TEST(ProDatabaseReader, AWriterSharesItsCommittedFileUntilItKeepsItAgain)
{
    TempDir dir;
    ProDatabase writer(ClusterSchema());
    writer.BindRecordClasses();
    ASSERT_TRUE(writer.open(dir.File("s.dbs"), dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
    for (const char* name : {"first.dbs", "second.dbs", "third.dbs"}) {
        DbClusterConfig cfg;
        cfg.m_gdfDbFile = name;
        ASSERT_NE(insert(cfg).getOid(), 0u);
    }
    ASSERT_EQ(writer.OpenReader(), nullptr) << "exclusive writer";
    ASSERT_TRUE(writer.ShareFileWithReaders());
    std::unique_ptr<ProDatabase> a = writer.OpenReader();
    std::unique_ptr<ProDatabase> b = writer.OpenReader();
    ASSERT_NE(a, nullptr) << "a shared file is read by a second connection";
    ASSERT_NE(b, nullptr);
    // Each reader streams a part of the table on a thread of its own; the writer reads meanwhile.
    std::vector<std::string> seenA, seenB;
    auto read = [&writer](ProDatabase& reader, oid_t first, oid_t last, std::vector<std::string>& seen) {
        const ProDatabase::ThreadReader route(writer, reader);
        dbStream<DbClusterConfig> s(nullptr, first, last);
        while (const DbClusterConfig* c = s.next())
            seen.push_back(c->m_gdfDbFile);
    };
    std::thread ta(read, std::ref(*a), oid_t(1), oid_t(2), std::ref(seenA));
    std::thread tb(read, std::ref(*b), oid_t(3), oid_t(3), std::ref(seenB));
    EXPECT_EQ(writer.CountRecords(DbClusterConfig::DbTable(), nullptr), 3u);
    ta.join();
    tb.join();
    EXPECT_EQ(seenA, (std::vector<std::string>{"first.dbs", "second.dbs"}));
    EXPECT_EQ(seenB, (std::vector<std::string>{"third.dbs"}));
    a.reset();
    b.reset();
    writer.KeepFileToItself();
    DbClusterConfig fourth;
    fourth.m_gdfDbFile = "fourth.dbs";
    EXPECT_EQ(insert(fourth).getOid(), 4u);
    writer.commit();
    EXPECT_EQ(writer.OpenReader(), nullptr) << "the writer keeps its file again";
    EXPECT_EQ(writer.CountRecords(DbClusterConfig::DbTable(), nullptr), 4u);
    writer.close();
    ProDatabase check(ClusterSchema());
    ASSERT_TRUE(check.open(dir.File("s.dbs"), dbReadOnly));
    EXPECT_EQ(check.CountRecords(DbClusterConfig::DbTable(), nullptr), 4u) << "the write after sharing was kept";
    check.close();
    ProDatabase readOnly(ClusterSchema());
    ASSERT_TRUE(readOnly.open(dir.File("s.dbs"), dbReadOnly));
    EXPECT_FALSE(readOnly.ShareFileWithReaders()) << "a read-only connection holds nothing to share";
    readOnly.close();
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
