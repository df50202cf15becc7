/*
 * Gives a test its own database file, opened empty before the test and deleted after it, and short
 * ways to fill it with records. The helpers are static and name no database; they count on SetUp
 * having opened it and bound the record classes. Guidance turns a GuidanceSpec into a stored
 * record, and Edge uses it to build a routing edge in memory.
 */
#pragma once
// A fresh cluster database (ProDatabase::Cluster()) with helpers that build routing edges,
// guidance edges and nodes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbGuidanceEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingCluster.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingEdge.h"
#include "DatabaseInterface/DatabaseCluster/RoutingGuidance/DbRoutingNode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "tests/common/AssertionCount.h"

// The defaults describe a plain edge, so a test sets just the fields it is about.
struct GuidanceSpec {
    std::vector<DbCoord> points;
    // 0 means none: Guidance then adds nothing to the line feature list.
    int64_t lineFeature = 0;
    bool ramp = false;
    bool roundabout = false;
    bool reverse = false;
    uint8_t drawingCategory = 0;
};

class ClusterDbTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = ::testing::TempDir() + "qvf_routing_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".dbs";
        // Clears away what an aborted run may have left. The result is ignored, since normally
        // there is no such file.
        std::remove(path.c_str());
        // When this fails, googletest skips the test body but still runs TearDown.
        ASSERT_TRUE(ProDatabase::Cluster().open(path, dbAllAccess, 0x2800, dbOpenParameters::dbTruncate));
        ProDatabase::Cluster().BindRecordClasses();
    }
    void TearDown() override
    {
        // Closed first, so that the database no longer uses the file when it is deleted.
        ProDatabase::Cluster().close();
        std::remove(path.c_str());
    }

    static DbCoord C(int32_t x, int32_t y)
    {
        DbCoord c;
        c.m_x = x;
        c.m_y = y;
        return c;
    }
    static dbReference<DbGuidanceEdge> Guidance(const GuidanceSpec& s)
    {
        DbGuidanceEdge g;
        g.m_coordList.assign(s.points.begin(), s.points.end());
        if (s.lineFeature != 0) {
            DbLineFeatureRef lf;
            lf.m_combinedID = s.lineFeature;
            g.m_lineFeatureList.push_back(lf);
        }
        g.m_ramp = s.ramp;
        g.m_roundabout = s.roundabout;
        g.m_reverseDirection = s.reverse;
        g.m_drawingCategory = s.drawingCategory;
        return DbGuidanceEdge::Insert(g);
    }
    // An edge in memory with its guidance edges attached.
    static DbRoutingEdge Edge(const std::vector<GuidanceSpec>& guidance, dbReference<DbRoutingNode> a = {},
                              dbReference<DbRoutingNode> b = {})
    {
        DbRoutingEdge e;
        e.m_nodeA = a;
        e.m_nodeB = b;
        for (const GuidanceSpec& s : guidance) {
            DbGuidanceEdge g;
            dbReference<DbGuidanceEdge> r = Guidance(s);
            // Guidance returns just the reference, so the stored record is read back to give
            // AddGuidanceEdge both. The routing edge itself is not inserted; a test that needs it
            // in the database must do so.
            load(r, g);
            e.AddGuidanceEdge(g, r);
        }
        return e;
    }
    static dbReference<DbRoutingNode> Node(int32_t x = 0, int32_t y = 0)
    {
        DbRoutingNode n;
        n.m_coord = C(x, y);
        return insert(n);
    }
    static DbRoutingNode LoadNode(const dbReference<DbRoutingNode>& r)
    {
        DbRoutingNode n;
        load(r, n);
        return n;
    }
    static void AddCountry(uint8_t id, const char* iso3, const char* iso2)
    {
        DbCountryCode c;
        c.m_id = id;
        c.m_iso3 = iso3;
        c.m_iso2 = iso2;
        insert(c);
    }

    std::string path;
};
