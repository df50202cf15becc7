// Second read-only connections for other threads, and the per-thread read route to them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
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

// The system's file layer with a disk that fills up: once full, every write fails as on a full
// disk. Made the default while it lives, so that connections opened meanwhile use it.
class FillingDisk {
public:
    FillingDisk()
    {
        s_base = sqlite3_vfs_find(nullptr);
        s_vfs = *s_base;
        s_vfs.zName = "filling-disk";
        s_vfs.szOsFile = int(sizeof(Wrapped)) + s_base->szOsFile;
        s_vfs.xOpen = Open;
        sqlite3_vfs_register(&s_vfs, 1);
    }
    ~FillingDisk()
    {
        sqlite3_vfs_unregister(&s_vfs);
        sqlite3_vfs_register(s_base, 1);
        s_full = false;
    }
    FillingDisk(const FillingDisk&) = delete;
    FillingDisk& operator=(const FillingDisk&) = delete;
    void Fill() { s_full = true; }

private:
    struct Wrapped {
        sqlite3_file file;
        sqlite3_file* real;
    };
    static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<Wrapped*>(f)->real; }
    static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
    {
        auto* w = reinterpret_cast<Wrapped*>(f);
        w->real = reinterpret_cast<sqlite3_file*>(w + 1);
        w->file.pMethods = nullptr;
        const int rc = s_base->xOpen(s_base, name, w->real, flags, outFlags);
        if (w->real->pMethods == nullptr)
            return rc;
        // Every call goes to the real file but the writes of a full disk.
        s_methods = *w->real->pMethods;
        s_methods.xClose = [](sqlite3_file* g) { return Real(g)->pMethods->xClose(Real(g)); };
        s_methods.xRead = [](sqlite3_file* g, void* b, int n, sqlite3_int64 o) {
            return Real(g)->pMethods->xRead(Real(g), b, n, o);
        };
        s_methods.xWrite = [](sqlite3_file* g, const void* b, int n, sqlite3_int64 o) {
            return s_full ? SQLITE_FULL : Real(g)->pMethods->xWrite(Real(g), b, n, o);
        };
        s_methods.xTruncate = [](sqlite3_file* g, sqlite3_int64 n) { return Real(g)->pMethods->xTruncate(Real(g), n); };
        s_methods.xSync = [](sqlite3_file* g, int k) { return Real(g)->pMethods->xSync(Real(g), k); };
        s_methods.xFileSize = [](sqlite3_file* g, sqlite3_int64* n) { return Real(g)->pMethods->xFileSize(Real(g), n); };
        s_methods.xLock = [](sqlite3_file* g, int k) { return Real(g)->pMethods->xLock(Real(g), k); };
        s_methods.xUnlock = [](sqlite3_file* g, int k) { return Real(g)->pMethods->xUnlock(Real(g), k); };
        s_methods.xCheckReservedLock = [](sqlite3_file* g, int* r) {
            return Real(g)->pMethods->xCheckReservedLock(Real(g), r);
        };
        s_methods.xFileControl = [](sqlite3_file* g, int op, void* a) {
            return Real(g)->pMethods->xFileControl(Real(g), op, a);
        };
        s_methods.xSectorSize = [](sqlite3_file* g) { return Real(g)->pMethods->xSectorSize(Real(g)); };
        s_methods.xDeviceCharacteristics = [](sqlite3_file* g) {
            return Real(g)->pMethods->xDeviceCharacteristics(Real(g));
        };
        // Neither shared memory nor mapped pages: the pager then reads and writes through the calls
        // above.
        s_methods.iVersion = 1;
        w->file.pMethods = &s_methods;
        return rc;
    }

    static inline sqlite3_vfs* s_base = nullptr;
    static inline sqlite3_vfs s_vfs{};
    static inline sqlite3_io_methods s_methods{};
    static inline bool s_full = false;
};

// A commit that a full disk fails ends the transaction (SQLite rolls it back): what it held is
// lost, and sharing the file says so with SQLite's reason instead of answering as if the
// transaction could not end yet (naming the file whose disk is full); closing such a connection
// closes it and reports the same.
TEST(ProDatabaseReader, ACommitThatAFullDiskFailsIsThrown)
{
    TempDir dir;
    FillingDisk disk;
    ProDatabase writer(ClusterSchema());
    writer.BindRecordClasses();
    ASSERT_TRUE(writer.open(dir.File("f.dbs"), dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
    for (int i = 0; i < 50; ++i) {
        DbClusterConfig cfg;
        cfg.m_gdfDbFile = std::string(200, char('a' + i % 26));
        ASSERT_NE(insert(cfg).getOid(), 0u);
    }
    disk.Fill();
    try {
        writer.ShareFileWithReaders();
        ADD_FAILURE() << "a commit the disk refused was taken for one that cannot end yet";
    } catch (const dbException& e) {
        EXPECT_EQ(e.getCause(), "database or disk is full in " + dir.File("f.dbs"));
    }
    try {
        writer.close();
        ADD_FAILURE() << "the lost transaction went unreported at the close";
    } catch (const dbException& e) {
        EXPECT_NE(std::strstr(e.getMsg(), "COMMIT"), nullptr) << e.getMsg();
    }
    EXPECT_FALSE(writer.isOpen()) << "a failed commit left the connection open";
    EXPECT_EQ(DbClusterConfig::GetDatabase(), nullptr);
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
