/*
 * Exercises Douglas-Peucker simplification on small hand-checked shapes, first open lines and
 * closed rings, then polygons of several rings. A line goes into Simplify, which returns the kept
 * points and, in one overload, their source indexes; its last argument set to true leaves
 * self-crossings alone, while false makes it retry with finer accuracy until the crossing is gone
 * or the accuracy square is down to 1. Giving up logs the crossing edges and writes a report into
 * the diagnostics folder, which the fixture-based tests read back. SimplifyPolygon takes one flat
 * point array split by ring-end flags and raises an assertion instead. Assertion counts are
 * running totals, so tests compare against a count taken beforehand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "Platform/SettingsStore.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/DiagnosticFiles.h"
#include "VyCommon/QVFHelper/DouglasPeuckerPolyLineSimplification.h"
#include "tests/common/LogCapture.h"
#include "tests/geometry/DiagnosticsFixture.h"
#include "tests/geometry/GeometryTestHelpers.h"

namespace fs = std::filesystem;

namespace {

// One table row: the input line, the accuracy as a distance in coordinate units, and the source
// indexes expected to survive, in ascending order.
struct LineCase {
    const char* name;
    MapMercatorPolyLine line;
    uint32_t accuracy;
    Indexes kept;
};

TEST(DouglasPeucker, LinesKeepTheFarPoints)
{
    // Distances are compared as squares, and a point stays only if it lies strictly beyond the
    // accuracy. (5,3) is at 9 against 3 * 3 = 9 and goes; (5,4) is at 16 and stays. The distances
    // noted in the rows below are squares too: 2.94 is under 4 at accuracy 2, but over 1 at
    // accuracy 1.
    const LineCase cases[] = {
        {"two points", Line({{0, 0}, {7, 3}}), 5, {0, 1}},
        {"colinear points", Line({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}), 1, {0, 5}},
        {"exactly at the accuracy: dropped", Line({{0, 0}, {5, 3}, {10, 0}}), 3, {0, 2}},
        {"just beyond the accuracy: kept", Line({{0, 0}, {5, 4}, {10, 0}}), 3, {0, 1, 2}},
        // Chord (0,0)-(4,0): (3,5) at 25; then chord (0,0)-(3,5): (2,0) at 2.94, (1,1) at 0.12.
        {"accuracy 2", Line({{0, 0}, {1, 1}, {2, 0}, {3, 5}, {4, 0}}), 2, {0, 3, 4}},
        // With accuracy 1, (2,0) is kept; chord (0,0)-(2,0) leaves (1,1) at exactly 1: dropped.
        {"accuracy 1", Line({{0, 0}, {1, 1}, {2, 0}, {3, 5}, {4, 0}}), 1, {0, 2, 3, 4}},
        // First and last point coincide: (10,1) is measured against (10,0)-(0,0), not against
        // the zero-length chord, so it lies at 1 and is dropped.
        {"closed ring", Line({{0, 0}, {10, 0}, {10, 1}, {0, 0}}), 5, {0, 3}},
        {"closed ring, fine accuracy", Line({{0, 0}, {10, 0}, {10, 10}, {0, 0}}), 5, {0, 1, 2, 3}},
    };
    for (const LineCase& c : cases) {
        DouglasPeuckerPolyLineSimplification dp;
        MapMercatorPolyLine out;
        VyIndexArray indexes;
        // The final true switches the crossing repair off, so the result depends on the distance
        // rule alone.
        dp.Simplify(c.line.GetData(), static_cast<uint32_t>(c.line.GetSize()), out, indexes, c.accuracy, true);
        EXPECT_EQ(Values(indexes), c.kept) << c.name;
        // The loop below uses one index for both arrays, so a size mismatch has to stop the test
        // here.
        ASSERT_EQ(out.GetSize(), indexes.GetSize()) << c.name;
        for (int i = 0; i < out.GetSize(); ++i)
            EXPECT_EQ(out[i], c.line[static_cast<int>(indexes[i])]) << c.name << " point " << i;

        // The overload without indexes must give the same points as the pointer form.
        MapMercatorPolyLine lineForm;
        dp.Simplify(c.line, lineForm, c.accuracy, true);
        EXPECT_EQ(Coordinates(lineForm), Coordinates(out)) << c.name;
    }
}

TEST(DouglasPeucker, KeptPointsAreCopiesOfTheSourceWords)
{
    // (5,9) lies 9 off the chord, far over accuracy 1, so all three points survive and out has the
    // same positions as line.
    MapMercatorPolyLine line = Line({{0, 0}, {5, 9}, {10, 0}});
    line[1].SetFlagX(true);
    line[2].SetFlagY(true);
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    dp.Simplify(line, out, 1, true);
    ASSERT_EQ(out.GetSize(), 3);
    // Compares the stored words directly, because Coordinates leaves the flags out and would not
    // notice a lost one.
    EXPECT_EQ(out[1].m_x, line[1].m_x);
    EXPECT_EQ(out[2].m_y, line[2].m_y);
}

TEST(DouglasPeucker, FewerThanTwoPointsAreReportedAndKept)
{
    const uint64_t before = AssertionFailureCount();
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    // A single point cannot form a chord: it is passed through unchanged and raises one assertion,
    // even with repair requested.
    dp.Simplify(Line({{3, 4}}), out, 10, false);
    EXPECT_EQ(Coordinates(out), (Coords{{3, 4}}));
    dp.Simplify(MapMercatorPolyLine(), out, 10, false);
    // out still held the point of the previous call, so size 0 also shows that Simplify clears old
    // results.
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_EQ(AssertionFailureCount(), before + 2);
    EXPECT_NE(LastAssertionText().find("line 70"), std::string::npos);
}

// A zigzag whose farthest point is always the last inner one: every split nests on the left,
// one level per point. The kept points still come out in source order.
TEST(DouglasPeucker, DeeplyNestedSplitsKeepSourceOrder)
{
    MapMercatorPolyLine line;
    // An odd count puts the last point, i = 4000, back at y = 0. The first chord therefore runs
    // along y = 0 and the farthest point is i = 3999 at height 4999, which leaves nearly the whole
    // line in the left part.
    const int n = 4001;
    for (int i = 0; i < n; ++i)
        line.Add(MapMercatorPoint(i, i % 2 == 0 ? 0 : 1000 + i));
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    VyIndexArray indexes;
    dp.Simplify(line.GetData(), n, out, indexes, 0, true); // no point lies on a chord
    ASSERT_EQ(out.GetSize(), n);
    // ASSERT stops at the first wrong index instead of printing thousands of failures.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(indexes[i], static_cast<uint32_t>(i));
}

class DiagnosticsFolder : public DiagnosticsFixture {
protected:
    // Where the repair writes its report; the tests judge by this path whether one was written.
    fs::path Report() const { return Diag() / "selfIntersectionInSourceData.csv"; }
};

// Simplified with accuracy 4, the ring's bottom dip (10,-3) is dropped and the new bottom edge
// (0,0)-(20,0) crosses the notch reaching down to (10,-1). One round at accuracy 2 puts the dip
// back.
const MapMercatorPolyLine kNotchedRing =
    Line({{0, 0}, {10, -3}, {20, 0}, {20, 10}, {11, 10}, {10, -1}, {9, 10}, {0, 10}});

TEST_F(DiagnosticsFolder, RepairPutsPointsBackUntilTheRingNoLongerCrossesItself)
{
    LogCapture log;
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    VyIndexArray indexes;
    dp.Simplify(kNotchedRing.GetData(), 8, out, indexes, 4, true);
    // The dip lies 3 off the bottom chord, within accuracy 4, so index 1 is missing.
    EXPECT_EQ(Values(indexes), (Indexes{0, 2, 3, 4, 5, 6, 7}));
    VyIndexArray crossing;
    EXPECT_TRUE(out.FindSelfIntersections(crossing));
    // These are positions in out, not in the source: edge 0 is the new bottom, and edges 3 and 4
    // are the two sides of the notch, (11,10)-(10,-1) and (10,-1)-(9,10).
    EXPECT_EQ(Values(crossing), (Indexes{0, 3, 4}));

    // Same input with repair on. Halving the accuracy to 2 makes the limit 4, and the dip's
    // squared distance of 9 now exceeds it.
    dp.Simplify(kNotchedRing.GetData(), 8, out, indexes, 4, false);
    EXPECT_EQ(Values(indexes), (Indexes{0, 1, 2, 3, 4, 5, 6, 7}));
    crossing.RemoveAll();
    EXPECT_FALSE(out.FindSelfIntersections(crossing));
    EXPECT_FALSE(log.HasPrefix("Unable to remove self intersection"));
    // A successful repair leaves no trace: neither the log line nor a report file.
    EXPECT_FALSE(fs::exists(Report()));
}

TEST_F(DiagnosticsFolder, RepairGivesUpAtOnceWithAccuracyOne)
{
    LogCapture log;
    // Edges 0 and 2 cross at (5,5). No point is dropped, so there is none to put back and the
    // crossing stays.
    const MapMercatorPolyLine bowTie = Line({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    dp.Simplify(bowTie, out, 1, false);
    EXPECT_EQ(Coordinates(out), Coordinates(bowTie));
    const std::vector<std::string> expectedLog = {
        "Unable to remove self intersection (probably already in source data)!",
        "Self intersecting edge starting at 0/0",
        "Self intersecting edge starting at 10/0",
    };
    EXPECT_EQ(log.lines, expectedLog);
    // start and end give the source range, and the crossing is given as an index into the
    // simplified line. Both point lists match here because all four points were kept.
    EXPECT_EQ(Read(Report()), "currentAccuracySquare=1.000000\n"
                              "accSquare=1.000000\n"
                              "start=0\n"
                              "end=3\n"
                              "intersection in out index 0\n"
                              "Original\n"
                              "0;0\n10;10\n10;0\n0;10\n"
                              "Out\n"
                              "0;0\n10;10\n10;0\n0;10\n");
}

TEST_F(DiagnosticsFolder, RepairOfACrossingInTheSourceEndsAfterQuarteringTheAccuracySquare)
{
    LogCapture log;
    const MapMercatorPolyLine bowTie = Line({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    dp.Simplify(bowTie, out, 8, false); // 64 -> 16 -> 4 -> 1, then it gives up
    // The message comes once at the end, not once per round.
    EXPECT_EQ(log.Count("Unable to remove self intersection (probably already in source data)!"), 1);
    const std::string report = Read(Report());
    // rfind with position 0 tests for a prefix. The first value is the square the call started
    // with, the second the one at which it gave up.
    EXPECT_EQ(report.rfind("currentAccuracySquare=64.000000\naccSquare=1.000000\n", 0), 0u) << report;
}

TEST_F(DiagnosticsFolder, ReportReplacesALinkInsteadOfWritingThroughIt)
{
    LogCapture log;
    fs::create_directories(Diag());
    const fs::path victim = m_dir / "victim.txt";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // simplification runs.
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, Report());
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    dp.Simplify(Line({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), out, 1, false);
    EXPECT_EQ(Read(victim), "keep me");
    // Together with the next check this shows that the link itself was replaced by a regular file
    // holding the report.
    EXPECT_FALSE(fs::is_symlink(Report()));
    EXPECT_EQ(Read(Report()).rfind("currentAccuracySquare=1.000000\n", 0), 0u);
}

TEST_F(DiagnosticsFolder, ReportIsNotWrittenOverAFolder)
{
    LogCapture log;
    fs::create_directories(Report()); // a folder sits at the report's name
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    dp.Simplify(Line({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), out, 1, false);
    EXPECT_TRUE(fs::is_directory(Report()));
    // Failing to create the report must not suppress the log message.
    EXPECT_EQ(log.Count("Unable to remove self intersection (probably already in source data)!"), 1);
}

// A hold on the thread: the report is not written, the hold notes that it was asked for (the
// innermost hold only), another thread writes as usual, and without the hold the same work writes.
TEST_F(DiagnosticsFolder, AHeldThreadWritesNoReportButNotesIt)
{
    LogCapture log;
    const MapMercatorPolyLine bowTie = Line({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    DouglasPeuckerPolyLineSimplification dp;
    MapMercatorPolyLine out;
    {
        // Holds nest and end with their scope; the inner one ends first, while this one keeps the
        // thread held.
        const DiagnosticFiles::Held outer;
        {
            const DiagnosticFiles::Held held;
            EXPECT_EQ(DiagnosticFiles::Folder(), "");
            dp.Simplify(bowTie, out, 1, false);
            EXPECT_TRUE(held.Wanted());
            std::string error;
            // Creating a file directly is refused as well, with a null result and the reason in
            // error.
            EXPECT_EQ(DiagnosticFiles::CreateFresh((Diag() / "other.txt").string(), &error), nullptr);
            EXPECT_EQ(error, "held");
        }
        // The requests were made while both holds existed, yet only the inner one recorded them.
        EXPECT_FALSE(outer.Wanted());
        EXPECT_FALSE(fs::exists(Report()));
        EXPECT_FALSE(fs::exists(Diag() / "other.txt"));
        std::thread other([&] {
            // The thread has its own simplifier and output, and shares only the constant input.
            DouglasPeuckerPolyLineSimplification own;
            MapMercatorPolyLine result;
            own.Simplify(bowTie, result, 1, false);
        });
        // Joining first ensures that the report is complete before it is looked for.
        other.join();
        EXPECT_FALSE(outer.Wanted());
        EXPECT_TRUE(fs::exists(Report()));
    }
    // Removes the other thread's report, so the last check can only pass on a newly written one.
    fs::remove(Report());
    EXPECT_NE(DiagnosticFiles::Folder(), "");
    dp.Simplify(bowTie, out, 1, false);
    EXPECT_EQ(Read(Report()).rfind("currentAccuracySquare=1.000000\n", 0), 0u);
}

// Polygon point arrays: the last point of every ring carries the ring-end flag.
VyArray<VyPolygonPoint> Rings(std::initializer_list<MapMercatorPolyLine> rings)
{
    VyArray<VyPolygonPoint> points;
    for (const MapMercatorPolyLine& r : rings) {
        for (int i = 0; i < r.GetSize(); ++i) {
            VyPolygonPoint p = r[i];
            // Sets the flag on the last point and clears it on the others, whatever the source
            // carried. Rings of 5 and 4 points give flags at positions 4 and 8.
            p.SetFlagY(i == r.GetSize() - 1);
            points.Add(p);
        }
    }
    return points;
}

TEST(DouglasPeuckerPolygon, RingsThatCrossAfterSimplificationGetPointsBack)
{
    // Ring a loses its dip (100,-30) at accuracy 40; its new bottom (0,0)-(200,0) then crosses
    // ring b, which loses (170,5). At accuracy 20 the dip comes back and the rings are apart.
    const MapMercatorPolyLine a = Line({{0, 0}, {100, -30}, {200, 0}, {200, 100}, {0, 100}});
    // With the dip back, ring a's lower edge is at y = -9 for x = 30 and x = 170, below this
    // ring's lowest y of -5, so the two no longer touch.
    const MapMercatorPolyLine b = Line({{30, -5}, {170, -5}, {170, 5}, {30, 5}});
    const uint64_t assertions = AssertionFailureCount();
    DouglasPeuckerPolyLineSimplification dp;
    VyArray<MapMercatorPolyLine> out;
    dp.SimplifyPolygon(Rings({a, b}), out, 40);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_EQ(Coordinates(out[0]), (Coords{{0, 0}, {100, -30}, {200, 0}, {200, 100}, {0, 100}}));
    // (170,5) stays out: ring b is still within the finer accuracy of 20 without it.
    EXPECT_EQ(Coordinates(out[1]), (Coords{{30, -5}, {170, -5}, {30, 5}}));
    EXPECT_TRUE(out[0][4].GetFlagY()); // ring ends keep their flag
    EXPECT_TRUE(out[1][2].GetFlagY());
    EXPECT_EQ(AssertionFailureCount(), assertions);
}

TEST(DouglasPeuckerPolygon, RingsCrossingInTheSourceAreReportedOnceAndKept)
{
    const MapMercatorPolyLine a = Line({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // The squares cross at (10,5) and (5,10). Every corner is far beyond accuracy 2, so nothing
    // was dropped and finer accuracy cannot separate them.
    const MapMercatorPolyLine b = Line({{5, 5}, {15, 5}, {15, 15}, {5, 15}});
    const uint64_t assertions = AssertionFailureCount();
    DouglasPeuckerPolyLineSimplification dp;
    VyArray<MapMercatorPolyLine> out;
    dp.SimplifyPolygon(Rings({a, b}), out, 2);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_EQ(Coordinates(out[0]), Coordinates(a));
    EXPECT_EQ(Coordinates(out[1]), Coordinates(b));
    // One assertion for the whole call, although the outlines cross twice.
    EXPECT_EQ(AssertionFailureCount(), assertions + 1);
    EXPECT_NE(LastAssertionText().find("line 156"), std::string::npos);
}

TEST(DouglasPeuckerPolygon, EmptyAndUnflaggedPointArrays)
{
    DouglasPeuckerPolyLineSimplification dp;
    VyArray<MapMercatorPolyLine> out;
    dp.SimplifyPolygon(VyArray<VyPolygonPoint>(), out, 5);
    EXPECT_EQ(out.GetSize(), 0);
    // Points after the last ring end form a ring of their own.
    VyArray<VyPolygonPoint> points = Rings({Line({{0, 0}, {10, 0}, {10, 10}, {0, 10}})});
    points.Add(MapMercatorPoint(50, 50));
    points.Add(MapMercatorPoint(60, 50));
    points.Add(MapMercatorPoint(60, 60));
    // The four flagged points close the first ring and the three after them become the second.
    // (60,50) lies about 7 off its chord, so accuracy 1 keeps it.
    dp.SimplifyPolygon(points, out, 1);
    ASSERT_EQ(out.GetSize(), 2);
    EXPECT_EQ(Coordinates(out[1]), (Coords{{50, 50}, {60, 50}, {60, 60}}));
}

} // namespace
