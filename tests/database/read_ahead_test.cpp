// Rows read ahead for the loads to come: a load answered from them gives what it would read
// itself, each listing answers one load, other sets of columns and changed rows never.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "DatabaseInterface/Schemas.h"
#include "db_test_support.h"

namespace {

const dbFieldSet<DbRoutingNode> kSome{"m_sourceId", "m_penaltyConnectionMatrix", "m_meetingEdges", "m_coord.m_x"};
// The same columns named otherwise, and other columns.
const dbFieldSet<DbRoutingNode> kSameColumns{"m_coord.m_x", "m_meetingEdges", "m_penaltyConnectionMatrix",
                                             "m_sourceId"};
const dbFieldSet<DbRoutingNode> kOther{"m_sourceId", "m_manoeuvre"};

DbRoutingNode Node(int64_t sourceId)
{
    DbRoutingNode n;
    n.m_sourceId = sourceId;
    n.m_manoeuvre = uint8_t(sourceId % 7);
    n.m_coord.m_x = int32_t(-3 * sourceId);
    n.m_coord.m_y = int32_t(5 * sourceId);
    for (int64_t e = 0; e < sourceId % 4; ++e)
        n.m_meetingEdges.push_back(dbReference<DbRoutingEdge>(oid_t(100 + e)));
    n.m_penaltyConnectionMatrix.resize(size_t(sourceId % 3));
    for (auto& row : n.m_penaltyConnectionMatrix) {
        DbConnectionPenalty p;
        p.m_length = uint16_t(sourceId);
        row.push_back(p);
    }
    return n;
}

// Every field of a node, stored or not, as text.
std::string Describe(const DbRoutingNode& n)
{
    std::string out = std::to_string(n.m_sourceId) + "/" + std::to_string(n.m_manoeuvre) + "/" +
                      std::to_string(n.m_coord.m_x) + "," + std::to_string(n.m_coord.m_y) + "/";
    for (const auto& e : n.m_meetingEdges)
        out += std::to_string(e.getOid()) + " ";
    out += "/";
    for (const auto& row : n.m_penaltyConnectionMatrix) {
        for (const auto& p : row)
            out += std::to_string(p.m_length) + ";";
        out += "|";
    }
    return out + "/" + std::to_string(n.m_targetId);
}

// A record whose every field differs from what any node of the test holds (what a load leaves of
// it shows which fields it wrote).
DbRoutingNode Sentinel()
{
    DbRoutingNode n = Node(9999);
    n.m_manoeuvre = 77;
    n.m_coord.m_y = -1;
    n.m_targetId = 4242;
    return n;
}

class ReadAheadTest : public ::testing::Test {
protected:
    ReadAheadTest() : s(ClusterSchema())
    {
        for (int64_t i = 1; i <= 300; ++i)
            ids.push_back(insert(Node(i)).getOid());
        s.db().commit();
    }
    ProDatabase& db() { return s.db(); }
    // The load of id through the set (null: the whole record) into a sentinel record, as text.
    std::string Load(oid_t id, const dbFields* fields, bool* found = nullptr)
    {
        DbRoutingNode n = Sentinel();
        const bool got = fields != nullptr ? db().LoadFields(DbRoutingNode::DbTable(), id, *fields, &n)
                                           : db().LoadRecord(DbRoutingNode::DbTable(), id, &n);
        if (found != nullptr)
            *found = got;
        return got ? Describe(n) : "missing";
    }
    void ReadAhead(const dbFields* fields, std::vector<oid_t> list)
    {
        db().ReadAhead(DbRoutingNode::DbTable(), fields, std::move(list));
    }

    ScratchDb s;
    std::vector<oid_t> ids;
};

// Loads answered from rows read ahead (of a set, of whole records) give what the loads read
// without, the record's fields outside the set left as they were; ids listed in any order, twice,
// missing or null; each listing answers one load, the rest go to SQLite.
TEST_F(ReadAheadTest, LoadsAnsweredAheadGiveWhatTheyReadThemselves)
{
    struct Case {
        const char* what;
        const dbFields* fields;
    };
    const Case cases[] = {{"a set of columns", &kSome}, {"whole records", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> want;
        for (oid_t id = 0; id <= 305; ++id)
            want.push_back(Load(id, c.fields));
        EXPECT_EQ(want[305], "missing");
        if (c.fields != nullptr)
            EXPECT_NE(want[7].find("/77/"), std::string::npos) << "a field outside the set stays";
        // Every third id, backwards, 7 and 250 twice, ids of no row, the null id.
        std::vector<oid_t> list{7, 0, 303, 250};
        for (oid_t id = 300; id >= 3; id -= 3)
            list.push_back(id);
        list.push_back(7);
        list.push_back(305);
        ReadAhead(c.fields, list);
        const size_t rows = 100 + 2 + 1; // every third, 7 twice, 250 twice (once a third)
        EXPECT_EQ(db().RowsReadAhead(), rows);
        size_t answered = 0;
        for (oid_t id = 0; id <= 305; ++id) {
            const size_t before = db().RowsReadAhead();
            EXPECT_EQ(Load(id, c.fields), want[id]) << id;
            answered += before - db().RowsReadAhead();
            const bool listed = (id % 3 == 0 && id >= 3 && id <= 300) || id == 7 || id == 250;
            EXPECT_EQ(before - db().RowsReadAhead(), listed ? 1u : 0u) << id;
        }
        // 7 was listed twice: its second load is answered too, a third one (and a second of 250,
        // which a third read already) by SQLite.
        const struct {
            oid_t id;
            size_t answered;
        } again[] = {{7, 1}, {250, 0}, {7, 0}};
        for (const auto& a : again) {
            const size_t before = db().RowsReadAhead();
            EXPECT_EQ(Load(a.id, c.fields), want[a.id]) << a.id;
            EXPECT_EQ(before - db().RowsReadAhead(), a.answered) << a.id;
            answered += before - db().RowsReadAhead();
        }
        EXPECT_EQ(answered, rows);
        EXPECT_EQ(db().RowsReadAhead(), 0u);
    }
}

// Rows read ahead of a set answer loads of a set of the same columns only; a read ahead of the
// same table and columns drops what the one before left.
TEST_F(ReadAheadTest, OnlyLoadsOfTheSameColumnsAreAnswered)
{
    ReadAhead(&kSome, {1, 2, 3});
    EXPECT_EQ(db().RowsReadAhead(), 3u);
    const std::string some = Load(1, &kSome);
    EXPECT_EQ(db().RowsReadAhead(), 2u);
    EXPECT_EQ(Load(2, &kOther), Describe([] {
                  DbRoutingNode n = Sentinel();
                  n.m_sourceId = 2;
                  n.m_manoeuvre = 2;
                  return n;
              }()));
    EXPECT_EQ(db().RowsReadAhead(), 2u) << "another set of columns";
    Load(2, nullptr);
    EXPECT_EQ(db().RowsReadAhead(), 2u) << "a whole record";
    Load(2, &kSameColumns);
    EXPECT_EQ(db().RowsReadAhead(), 1u) << "the same columns named otherwise";
    ReadAhead(nullptr, {3});
    EXPECT_EQ(db().RowsReadAhead(), 2u) << "whole records beside the set";
    Load(3, &kSome);
    Load(3, nullptr);
    EXPECT_EQ(db().RowsReadAhead(), 0u);
    ReadAhead(&kSome, {10, 11});
    ReadAhead(&kSameColumns, {12});
    EXPECT_EQ(db().RowsReadAhead(), 1u) << "the later read of the same columns replaces the earlier";
    EXPECT_EQ(some, "1/77/-3,-1/100 /1;|/4242");
}

// A writable connection never answers a row changed since it was read ahead, whatever changed it;
// nor does any connection after a commit of a read-only view or a rollback.
TEST_F(ReadAheadTest, ChangedRowsAreReadAgain)
{
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string want; // of node 5 through kSome afterwards
    };
    const auto changed = [](int64_t sourceId) {
        DbRoutingNode n = Sentinel();
        const DbRoutingNode stored = Node(sourceId);
        n.m_sourceId = stored.m_sourceId;
        n.m_penaltyConnectionMatrix = stored.m_penaltyConnectionMatrix;
        n.m_meetingEdges = stored.m_meetingEdges;
        n.m_coord.m_x = stored.m_coord.m_x;
        return Describe(n);
    };
    const std::string unchanged = changed(5);
    const std::vector<Case> cases = {
        {"the record rewritten", [&] { update(dbReference<DbRoutingNode>(5), Node(50)); }, changed(50)},
        {"a field of the set rewritten",
         [&] {
             DbRoutingNode n = Node(51);
             update(dbReference<DbRoutingNode>(5), n, kOther);
         },
         [&] {
             std::string w = changed(5);
             return std::to_string(51) + w.substr(w.find('/'));
         }()},
        {"another row of the table rewritten", [&] { update(dbReference<DbRoutingNode>(6), Node(60)); }, unchanged},
        {"SQL of the caller's own",
         [&] {
             sqlite3_exec(db().Handle(), "UPDATE DbRoutingNode SET m_sourceId = 52 WHERE rowid = 5", nullptr, nullptr,
                          nullptr);
         },
         [&] {
             std::string w = changed(5);
             return std::to_string(52) + w.substr(w.find('/'));
         }()},
        {"the row removed", [&] { db().RemoveRecord(DbRoutingNode::DbTable(), 5); }, "missing"},
        {"rolled back",
         [&] {
             update(dbReference<DbRoutingNode>(5), Node(53));
             ReadAhead(&kSome, {5, 6});
             db().rollback();
         },
         unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        update(dbReference<DbRoutingNode>(5), Node(5));
        update(dbReference<DbRoutingNode>(6), Node(6));
        db().commit();
        ReadAhead(&kSome, {5, 6});
        ASSERT_EQ(db().RowsReadAhead(), 2u);
        c.change();
        EXPECT_EQ(Load(5, &kSome), c.want);
        EXPECT_EQ(db().RowsReadAhead(), 0u);
        if (c.want == "missing") {
            const DbRoutingNode again = Node(5);
            const void* record = &again;
            const oid_t id = 5;
            db().InsertRecords(DbRoutingNode::DbTable(), &record, &id, 1);
        }
    }
}

// A row holding a value its field cannot hold is left to the load, which fails as it would
// without the read ahead; the rows around it are answered.
TEST_F(ReadAheadTest, ABrokenRowIsLeftToItsLoad)
{
    sqlite3_exec(db().Handle(), "UPDATE DbRoutingNode SET m_sourceId = 'text' WHERE rowid = 8", nullptr, nullptr,
                 nullptr);
    std::string without;
    try {
        Load(8, &kSome);
    } catch (const dbException& e) {
        without = e.getMsg();
    }
    ASSERT_FALSE(without.empty());
    ReadAhead(&kSome, {7, 8, 9});
    EXPECT_EQ(db().RowsReadAhead(), 2u);
    EXPECT_EQ(Load(7, &kSome).substr(0, 2), "7/");
    std::string with;
    try {
        Load(8, &kSome);
    } catch (const dbException& e) {
        with = e.getMsg();
    }
    EXPECT_EQ(with, without);
    EXPECT_EQ(Load(9, &kSome).substr(0, 2), "9/");
    EXPECT_EQ(db().RowsReadAhead(), 0u);
}

// Through a thread's reader the rows are read ahead on the reader's connection and answer the
// thread's loads there; a writable connection that keeps no results reads nothing ahead.
TEST_F(ReadAheadTest, ReadersReadAheadForTheirThreadAndUncountedWritersNot)
{
    db().commit();
    ASSERT_TRUE(db().ShareFileWithReaders());
    std::unique_ptr<ProDatabase> reader = db().OpenReader();
    ASSERT_NE(reader, nullptr);
    const std::string want = Load(20, &kSome);
    {
        ProDatabase::ThreadReader route(db(), *reader);
        ReadAhead(&kSome, {20, 21});
        EXPECT_EQ(reader->RowsReadAhead(), 2u);
        EXPECT_EQ(Load(20, &kSome), want);
        EXPECT_EQ(reader->RowsReadAhead(), 1u);
    }
    EXPECT_EQ(db().RowsReadAhead(), 0u) << "the primary read nothing ahead";
    reader.reset();
    db().KeepFileToItself();

    TempDir dir;
    ProDatabase plain(ClusterSchema());
    dbOpenParameters p;
    p.databaseName = dir.File("plain.dbs");
    p.fileOpenFlags = dbOpenParameters::dbTruncate;
    p.resultCacheBytes = 0;
    ASSERT_TRUE(plain.open(p));
    DbRoutingNode n = Node(3);
    const oid_t id = plain.InsertRecord(DbRoutingNode::DbTable(), &n);
    plain.ReadAhead(DbRoutingNode::DbTable(), &kSome, {id});
    EXPECT_EQ(plain.RowsReadAhead(), 0u);
    plain.close();
}

} // namespace
