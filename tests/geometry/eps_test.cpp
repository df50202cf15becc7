/*
 * Checks the EPS drawing classes and the CSV dump of polylines from several sides: the page
 * arithmetic, the literal PostScript text of single elements, and whether Ghostscript accepts
 * whole exported files. Tests on the EpsFiles fixture export into the folder given by Diag() and
 * hand the result to Ghostscript through a shell, so the gs program has to be installed. Text
 * tests draw one element through DrawToText, which cuts the header off, so expected strings can be
 * matched from position 0. Face geometry comes from TableSource, an in-memory table of edges,
 * faces and areas. Refusals are observed through return values, captured log lines or the
 * assertion counter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/SettingsStore.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/File.h"
#include "VyCommon/QVFHelper/CSVParser.h"
#include "VyCommon/QVFHelper/EpsExport/EpsExporter.h"
#include "VyCommon/QVFHelper/EpsExport/PolyLineDump.h"
#include "tests/common/LogCapture.h"
#include "tests/geometry/DiagnosticsFixture.h"
#include "tests/geometry/GeometryTestHelpers.h"

namespace fs = std::filesystem;

namespace {

// The entries of a flagged point list as the cluster database holds them.
struct FlaggedPoint {
    // m_isEndPoint closes a ring: the points after it, up to and including the next flagged one,
    // form the following ring.
    int32_t m_x;
    int32_t m_y;
    bool m_isArtificial;
    bool m_isEndPoint;
};

// Exit status of Ghostscript rendering the file to no device, and its messages.
int Ghostscript(const fs::path& file, std::string& messages)
{
    // The nullpage device interprets the picture without producing output. 2>&1 joins the error
    // stream to the one pipe popen offers, and the single quotes keep names with spaces, such as
    // "one position twice.eps", as one argument.
    const std::string command = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=nullpage '" + file.string() + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buf[512];
    messages.clear();
    // Reads until fread returns 0. The pipe is drained before pclose, because a child still
    // writing could otherwise block or be ended by a closed pipe.
    while (size_t n = fread(buf, 1, sizeof buf, p))
        messages.append(buf, n);
    const int status = pclose(p);
    // pclose returns a wait status, not an exit code. A child ended by a signal has no exit code
    // and gives -1, the same value as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class EpsFiles : public DiagnosticsFixture {
protected:
    // The ASSERT macros leave just this helper, not the calling test, which carries on after a
    // failure here. Existence is checked first so that an export which wrote nothing is reported
    // as such and not as a Ghostscript error.
    void ExpectAcceptedByGhostscript(const fs::path& file)
    {
        ASSERT_TRUE(fs::exists(file)) << file;
        std::string messages;
        const int status = Ghostscript(file, messages);
        // The shell started by popen exits with 127 when it can't find a command, which tells a
        // missing tool apart from a rejected picture.
        ASSERT_NE(status, 127) << "Ghostscript (Debian package ghostscript) is not installed";
        EXPECT_EQ(status, 0) << messages;
        // Two signs are needed for acceptance: exit status 0 and no "Error" in the joined output.
        EXPECT_EQ(messages.find("Error"), std::string::npos) << messages;
    }
};

TEST(EpsExporter, PageSizeFollowsTheCanvasExtent)
{
    struct Case {
        const char* name;
        double w, h;
        float width, height, scale;
    } cases[] = {
        {"1000 by 500", 1000, 500, 150.0f, 80.0f, 0.14f},
        {"twice as high as wide", 500, 1000, 80.0f, 150.0f, 0.14f},
        {"a single point counts as 1 by 1", 0, 0, 150.0f, 150.0f, 140.0f},
        {"a vertical line 100 high", 0, 100, 11.4f, 150.0f, 1.4f},
        {"a horizontal line 100 long", 100, 0, 150.0f, 11.4f, 1.4f},
    };
    EpsExporter e;
    for (const Case& c : cases) {
        float width = 0, height = 0, scale = 0;
        e.ComputePage(c.w, c.h, width, height, scale);
        // The float comparison allows a few units in the last place, since products such as 1 *
        // 1.4f + 10 are not exact.
        EXPECT_FLOAT_EQ(width, c.width) << c.name;
        EXPECT_FLOAT_EQ(height, c.height) << c.name;
        EXPECT_FLOAT_EQ(scale, c.scale) << c.name;
    }
}

// The rectangle passed in spans 500 by 400, so the scale is 140 / 500 = 0.28 and the page 150 by
// 400 * 0.28 + 10 = 122, the numbers expected in the bounding box. The labelled point (-20,7) lies
// inside that rectangle and doesn't change the page.
TEST_F(EpsFiles, TheClustererPictureIsAcceptedByGhostscript)
{
    LogCapture log;
    VyArray<MapPolygonLine> lines;
    lines.SetSize(2);
    lines[0].m_points = Line({{0, 0}, {400, 0}, {400, 300}});
    lines[0].m_closed = 1;
    lines[1].m_points = Line({{100, 100}, {300, 100}, {300, 200}});
    VyArray<uint8_t> flags;
    flags.Add(0);
    flags.Add(1);
    // The outer ring runs clockwise and the hole counter-clockwise; SetRings tells the two roles
    // apart by this direction.
    const MapMercatorPolyLine outer = Line({{0, 0}, {0, 300}, {400, 300}, {400, 0}});
    const MapMercatorPolyLine hole = Line({{100, 100}, {300, 100}, {300, 200}, {100, 200}});
    VyArray<MapMercatorPolyLine*> rings;
    // The array takes non-const pointers, hence the cast. It holds addresses, so outer and hole
    // have to live until SetRings has run.
    rings.Add(const_cast<MapMercatorPolyLine*>(&outer));
    rings.Add(const_cast<MapMercatorPolyLine*>(&hole));
    MapPolygon polygon;
    ASSERT_TRUE(polygon.SetRings(rings));
    // Two rings by the end flag: one of two points, then one of three.
    const FlaggedPoint flagged[] = {{0, 0, false, false},
                                    {50, 0, false, true},
                                    {0, 10, false, false},
                                    {50, 10, false, false},
                                    {50, 60, true, true}};
    EpsExporter e;
    ASSERT_TRUE(e.AddShapes(MercatorRectangle(-50, 350, 450, -50), lines, polygon, MapMercatorPoint(200, 150), flagged,
                            5, &flags));
    // Counted before the labelled point is added, so the numbers show what AddShapes alone put on
    // the canvas.
    EXPECT_EQ(e.GetCanvas().GetFaceCount(), 2);
    EXPECT_EQ(e.GetCanvas().GetLineCount(), 3);
    EXPECT_EQ(e.GetCanvas().GetPointCount(), 1);
    EpsPoint* labelled = e.AddPoint();
    // Assigning through the base class reference sets the coordinates and leaves the drawing
    // attributes of the EpsPoint as they were.
    static_cast<MapMercatorPoint&>(*labelled) = MapMercatorPoint(-20, 7);
    labelled->m_label = 1;
    labelled->m_radius = 2.0f;
    labelled->SetDash(1, 0.5f);
    ASSERT_TRUE(e.Export("clusterer.eps"));
    const std::string eps = Read(Diag() / "clusterer.eps");
    // rfind with position 0 can match just at the start, so this is a prefix test. A header found
    // further down would not pass.
    EXPECT_EQ(eps.rfind("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 150 122\n", 0), 0u) << eps.substr(0, 80);
    // Parentheses delimit strings in PostScript, so those belonging to the label (-20,7) have to
    // appear with a backslash.
    EXPECT_NE(eps.find("(\\(-20,7\\)) show"), std::string::npos);
    // eofill fills by the even-odd rule, which leaves the hole of the polygon unpainted.
    EXPECT_NE(eps.find("eofill"), std::string::npos);
    ExpectAcceptedByGhostscript(Diag() / "clusterer.eps");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(EpsFiles, GhostscriptRejectsABrokenPicture)
{
    // The check above can fail: a file with an undefined operator is refused.
    fs::create_directories(Diag());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Ghostscript opens it.
    std::ofstream(Diag() / "broken.eps") << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nnosuchoperator\n";
    std::string messages;
    EXPECT_NE(Ghostscript(Diag() / "broken.eps", messages), 0) << messages;
}

// These shapes have no extent in one or both directions, so the page relies on an extent of 0
// counting as 1. The repeated position also gives a line of length 0 that is shorter than its
// arrow of 5.
TEST_F(EpsFiles, DegeneratePicturesAreWrittenWithoutFailure)
{
    struct Case {
        const char* name;
        MapMercatorPolyLine points;
    } cases[] = {
        {"vertical", Line({{7, 0}, {7, 100}})},
        {"horizontal", Line({{0, 7}, {100, 7}})},
        {"one position twice", Line({{5, 5}, {5, 5}})},
    };
    for (const Case& c : cases) {
        EpsExporter e;
        EpsLine* line = e.AddLine();
        ASSERT_TRUE(line->SetGeometry(c.points)) << c.name;
        line->SetArrowLength(5.0);
        // The case name becomes the file name, spaces included, and reaches the shell through the
        // quotes in Ghostscript().
        const std::string name = std::string(c.name) + ".eps";
        EXPECT_TRUE(e.Export(name)) << c.name;
        ExpectAcceptedByGhostscript(Diag() / name);
    }
    EpsExporter single;
    EpsPoint* p = single.AddPoint();
    p->m_radius = 3.0f;
    EXPECT_TRUE(single.Export("point.eps"));
    ExpectAcceptedByGhostscript(Diag() / "point.eps");
}

// Export can fail before there is anything to draw and again when the file is opened; either way
// it returns false and logs the reason.
TEST_F(EpsFiles, EmptyCanvasAndUnwritableFileAreReported)
{
    LogCapture log;
    EpsExporter empty;
    empty.AddLine(); // a line without points has no extent
    EXPECT_FALSE(empty.Export("empty.eps"));
    EXPECT_TRUE(log.Contains("EpsExporter::Export: Bounding rectangle is empty."));
    // A refused empty canvas leaves no file behind.
    EXPECT_FALSE(fs::exists(Diag() / "empty.eps"));

    EpsExporter e;
    e.AddPoint()->m_radius = 1.0f;
    // A folder can't be opened for writing whatever the user's rights, so this also fails for
    // root, whom permission bits would not stop.
    fs::create_directories(Diag() / "taken.eps"); // a folder at the name
    EXPECT_FALSE(e.Export("taken.eps"));
    const std::string expected =
        "EpsExporter::Export: Could not open file \"" + (Diag() / "taken.eps").string() + "\".";
    // back() must not be called on an empty vector, so the message falls back to an empty text
    // when nothing was logged.
    EXPECT_TRUE(log.Contains(expected)) << (log.lines.empty() ? "" : log.lines.back());
}

// Returns the PostScript that one element writes, without header or trailer. The file position is
// noted after Open has written the header and again after Draw, and the bytes between are read
// back. Finalize comes last so that the trailer stays out of the text. The file isn't closed here:
// once Open has succeeded it is left to the writer.
std::string DrawToText(const EpsElement& element, double ox, double oy, double scale)
{
    FILE* f = tmpfile();
    EpsWriter w;
    EXPECT_TRUE(w.Open(f, 100, 100));
    const long start = ftell(f);
    element.Draw(w, ox, oy, scale);
    fflush(f);
    const long end = ftell(f);
    std::string text(static_cast<size_t>(end - start), '\0');
    // The position stands at the end after drawing, so it has to go back to the start of the
    // element before reading.
    fseek(f, start, SEEK_SET);
    EXPECT_EQ(fread(text.data(), 1, text.size(), f), text.size());
    EXPECT_TRUE(w.Finalize());
    return text;
}

// An arrow of 20 on a line of 10 is cut to 10, so its base falls on the start of the line.
TEST(EpsLine, ArrowLongerThanTheLineTakesTheWholeLine)
{
    EpsLine line;
    ASSERT_TRUE(line.SetGeometry(Line({{0, 0}, {10, 0}})));
    line.SetArrowLength(20.0);
    const std::string text = DrawToText(line, 0, 0, 1.0);
    // The stroked part runs from (0,0) to the arrow base (0,0); the head is 10 long and 10 wide.
    EXPECT_NE(text.find("newpath 0.0000 0.0000 moveto\n0.0000 0.0000 lineto\n"), std::string::npos) << text;
    // The tip is the end of the line, (10,0). The base corners lie half the head's width, 5, to
    // either side of (0,0).
    EXPECT_NE(text.find("newpath 10.0000 0.0000 moveto\n0.0000 5.0000 lineto\n0.0000 -5.0000 lineto\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nfill\n"), std::string::npos);
}

// A point maps to (x - ox) * scale, so (30,20) becomes ((30 - 10) * 0.5, (20 - 20) * 0.5) =
// (10,0). The repeated start yields no lineto of its own, while the end point is written although
// it repeats the one before.
TEST(EpsLine, DrawingMapsAndSkipsRepeatedPoints)
{
    EpsLine line;
    ASSERT_TRUE(line.SetGeometry(Line({{10, 20}, {10, 20}, {30, 20}, {30, 20}})));
    const std::string text = DrawToText(line, 10, 20, 0.5);
    EXPECT_EQ(text.find("newpath 0.0000 0.0000 moveto\n10.0000 0.0000 lineto\n10.0000 0.0000 lineto\n"), 0u) << text;
    EXPECT_NE(text.find("stroke"), std::string::npos);
}

TEST(EpsLine, GeometrySetters)
{
    LogCapture log;
    EpsLine line;
    // One point makes no line; the call is refused and the log gives the number of points
    // received.
    EXPECT_FALSE(line.SetGeometry(Line({{1, 1}})));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"EpsLine::SetGeometry: obtained just 1 points"}));

    // A closed line of three points becomes four, with the first repeated at the end, so that
    // stroking it draws the closing side.
    MapPolygonLine closed;
    closed.m_points = Line({{0, 0}, {5, 0}, {5, 5}});
    closed.m_closed = 1;
    ASSERT_TRUE(line.SetGeometry(closed));
    ASSERT_EQ(line.GetSize(), 4);
    EXPECT_EQ(line[3], MapMercatorPoint(0, 0));

    // Rings: (0,0) (1,0) end | (2,2) (3,2) (4,4) end | (7,7) (8,8) without end.
    const FlaggedPoint list[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {2, 2, 0, 0}, {3, 2, 0, 0},
                                 {4, 4, 0, 1}, {7, 7, 0, 0}, {8, 8, 0, 0}};
    // Ring -1 picks the last ring within the first count points: with 7 that is the unfinished
    // (7,7) (8,8), with 5 the one ending at (4,4). A ring ended by its flag gets its first point
    // appended, and one without the flag stays open. A ring number past the last one and an empty
    // list are refused.
    struct Case {
        int ring;
        int count;
        bool ok;
        Coords points;
    } cases[] = {
        {0, 7, true, {{0, 0}, {1, 0}, {0, 0}}},
        {1, 7, true, {{2, 2}, {3, 2}, {4, 4}, {2, 2}}},
        {2, 7, true, {{7, 7}, {8, 8}}},
        {-1, 7, true, {{7, 7}, {8, 8}}},
        {-1, 5, true, {{2, 2}, {3, 2}, {4, 4}, {2, 2}}}, // the last ring ends with the flag
        {3, 7, false, {}},
        {-1, 0, false, {}},
    };
    for (const Case& c : cases) {
        // A new line per case, so that no points of an earlier case can show up after a refusal.
        EpsLine l;
        EXPECT_EQ(l.SetGeometry(list, c.count, c.ring), c.ok) << c.ring << "/" << c.count;
        Coords got;
        for (int i = 0; i < l.GetSize(); ++i)
            got.emplace_back(l[i].GetX(), l[i].GetY());
        EXPECT_EQ(got, c.points) << c.ring << "/" << c.count;
    }

    EpsLine arrow;
    arrow.SetArrowLength(-1);
    // A negative length stands for four times the line width. The expected value keeps the float
    // literal, because 0.1 as a double differs from 0.1f by more than this comparison allows.
    EXPECT_DOUBLE_EQ(arrow.GetArrowLength(), 4.0 * 0.1f);
    arrow.SetLineWidth(0.04f);
    // Asked again after the width changed, to show that the new width of 0.04 is used.
    arrow.SetArrowLength(-1);
    EXPECT_DOUBLE_EQ(arrow.GetArrowLength(), 4.0 * 0.04f);
}

// GDF geometry from a table in memory.
class TableSource : public EpsGeometrySource {
public:
    // An edge id is a plain index. An id beyond the table returns false and leaves the output as
    // it was.
    bool GetEdgePoints(uint64_t edgeId, MapMercatorPolyLine& points) override
    {
        if (edgeId >= m_edges.size())
            return false;
        points = m_edges[edgeId];
        return true;
    }
    bool GetFaceEdges(uint64_t faceId, VyArray<EpsFaceEdge>& edges) override
    {
        if (faceId >= m_faces.size())
            return false;
        // The output is emptied first, so a caller can use the same array for one face after
        // another.
        edges.RemoveAll();
        for (const EpsFaceEdge& e : m_faces[faceId])
            edges.Add(e);
        return true;
    }
    bool GetAreaFeatureFaces(uint64_t areaId, VyArray<uint64_t>& faces) override
    {
        if (areaId >= m_areas.size())
            return false;
        faces.RemoveAll();
        for (uint64_t f : m_areas[areaId])
            faces.Add(f);
        return true;
    }
    // The tables refer to one another by index: m_areas lists positions in m_faces, whose entries
    // name positions in m_edges. Filling them in one test needs no other order than matching
    // indexes.
    std::vector<MapMercatorPolyLine> m_edges;
    std::vector<std::vector<EpsFaceEdge>> m_faces;
    std::vector<std::vector<uint64_t>> m_areas;
};

Coords RingCoords(const EpsLine& ring)
{
    Coords out;
    for (int i = 0; i < ring.GetSize(); ++i)
        out.emplace_back(ring.GetAt(i).GetX(), ring.GetAt(i).GetY());
    return out;
}

TEST(EpsFace, RingsFromEdgesRectanglesAndPolygons)
{
    TableSource s;
    s.m_edges = {Line({{0, 0}, {10, 0}, {10, 10}}), Line({{0, 0}, {0, 10}, {10, 10}}), Line({{20, 20}, {30, 20}}),
                 Line({{5, 5}})};
    // Face 0 walks edge 0 forwards and edge 1 backwards, which brings it back to (0,0). Face 1 is
    // a single open edge and face 2 an edge of one point. Area 0 uses face 0 twice, and area 1
    // includes the face that can't be closed.
    s.m_faces = {{{0, false}, {1, true}}, {{2, false}}, {{3, false}}};
    s.m_areas = {{0, 0}, {0, 1}};

    EpsFace face;
    ASSERT_TRUE(face.SetGeometry(s, 0));
    ASSERT_EQ(face.GetSize(), 1);
    // The joint (10,10) and the return to (0,0) occur in both edges but stay in the ring once.
    EXPECT_EQ(RingCoords(face[0]), (Coords{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));

    const uint64_t before = AssertionFailureCount();
    EXPECT_FALSE(face.SetGeometry(s, 1)); // the ring never closes
    // The text tells which check refused the face. It holds the latest assertion, so it is read
    // right after the call, and it includes the source position, so moving that check changes the
    // expected string.
    EXPECT_NE(LastAssertionText().find("line 263"), std::string::npos);
    EXPECT_FALSE(face.SetGeometry(s, 2)); // an edge of one point
    EXPECT_NE(LastAssertionText().find("line 236"), std::string::npos);
    EXPECT_EQ(AssertionFailureCount(), before + 2);
    EXPECT_FALSE(face.SetGeometry(s, 9));

    EpsAreaFeature area;
    ASSERT_TRUE(area.SetGeometry(s, 0));
    EXPECT_EQ(area.GetSize(), 2);
    MercatorRectangle r;
    ASSERT_TRUE(area.GetBoundingRect(r));
    EXPECT_EQ(r, MercatorRectangle(0, 10, 10, 0));
    // One face that can't be built makes the whole area fail, although face 0 is fine.
    EXPECT_FALSE(area.SetGeometry(s, 1));

    // The arguments are left, top, right, bottom. The ring starts at the lower left corner and
    // runs clockwise.
    ASSERT_TRUE(face.SetGeometry(MercatorRectangle(1, 4, 3, 2)));
    EXPECT_EQ(RingCoords(face[0]), (Coords{{1, 2}, {1, 4}, {3, 4}, {3, 2}}));

    const MapMercatorPolyLine outer = Line({{0, 0}, {0, 9}, {9, 9}, {9, 0}});
    const MapMercatorPolyLine hole = Line({{3, 3}, {6, 3}, {6, 6}});
    VyArray<MapMercatorPolyLine*> rings;
    rings.Add(const_cast<MapMercatorPolyLine*>(&outer));
    rings.Add(const_cast<MapMercatorPolyLine*>(&hole));
    MapPolygon polygon;
    ASSERT_TRUE(polygon.SetRings(rings));
    ASSERT_TRUE(face.SetGeometry(polygon));
    ASSERT_EQ(face.GetSize(), 2);
    EXPECT_EQ(RingCoords(face[1]), (Coords{{3, 3}, {6, 3}, {6, 6}}));
    // One path for both rings, stroked at half the face colour, filled by the even-odd rule.
    const std::string text = DrawToText(face, 0, 0, 1.0);
    EXPECT_NE(text.find("closepath\n3.0000 3.0000 moveto\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0.4500 0.4500 0.5000 setrgbcolor\nstroke\n"), std::string::npos) << text;
    EXPECT_NE(text.find("0.9000 0.9000 1.0000 setrgbcolor\neofill\n"), std::string::npos) << text;
}

// The writer accepts calls in a fixed order: Open, then StartPath, LineTo or ClosePath, EndPath,
// and Finalize at the end. Calls out of turn return false, among them a second StartPath or a
// whole Line while a path is open.
TEST(EpsWriter, RefusesMisuseOfThePathStateAndQuotesText)
{
    FILE* f = tmpfile();
    EpsWriter w;
    EXPECT_FALSE(w.LineTo(1, 1)); // not open yet
    ASSERT_TRUE(w.Open(f, 10, 10));
    EXPECT_FALSE(w.LineTo(1, 1));
    EXPECT_FALSE(w.ClosePath());
    EXPECT_TRUE(w.StartPath(0, 0));
    EXPECT_FALSE(w.StartPath(0, 0));
    EXPECT_FALSE(w.Line(0, 0, 1, 1, EpsAttributes()));
    EXPECT_TRUE(w.EndPath(EpsWriter::kStroke, EpsAttributes()));
    // No path is open any more, so it is the radius of 0 that gets refused.
    EXPECT_FALSE(w.Circle(1, 1, 0.0, EpsWriter::kStroke, EpsAttributes()));
    EXPECT_TRUE(w.Finalize());
    EXPECT_FALSE(w.Finalize());

    // Parentheses and the backslash get a backslash; bytes outside printable ASCII become three
    // octal digits, so 0xe9 = 233 = 3 * 64 + 5 * 8 + 1 gives \351.
    EXPECT_EQ(EpsWriter::QuoteText("a(b)\\c\x01\xe9"), "(a\\(b\\)\\\\c\\001\\351)");
    EXPECT_FALSE(EpsWriter().Open(nullptr, 10, 10));
    FILE* g = tmpfile();
    EpsWriter zero;
    EXPECT_FALSE(zero.Open(g, 0, 10));
    // Open refused the width of 0, so the file still belongs to the test.
    fclose(g);
}

TEST_F(EpsFiles, PolyLineDumpReadsBack)
{
    PolyLineDump* dump = PolyLineDump::Instance();
    // The dump object is shared by the whole process, so the counter is set to a known value
    // first. Each NextFileName call uses up one number, which is why the dump below lands in
    // dump002.csv.
    dump->SetCounter(0);
    EXPECT_EQ(dump->NextFileName(), MrString("dump000.csv"));
    EXPECT_EQ(dump->NextFileName(), MrString("dump001.csv"));

    VyArray<MapPolygonLine> lines;
    lines.SetSize(2);
    lines[0].m_points = Line({{1, 2}, {-3, 4}});
    lines[0].m_closed = 1;
    lines[1].m_boundary = 1; // no points: only its header line
    const MapMercatorPolyLine outer = Line({{0, 0}, {0, 9}, {9, 9}});
    VyArray<MapMercatorPolyLine*> rings;
    rings.Add(const_cast<MapMercatorPolyLine*>(&outer));
    MapPolygon polygon;
    ASSERT_TRUE(polygon.SetRings(rings));
    ASSERT_TRUE(dump->Dump(dump->NextFileName(), lines, &polygon, MercatorRectangle(0, 10, 20, -5)));

    const fs::path file = Diag() / "dump" / "dump002.csv";
    // The rectangle is written as five corners, the first one repeated to close it. In the polygon
    // part the third field marks the last point of a ring with END.
    EXPECT_EQ(Read(file), "Rectangle\n0;10\n20;10\n20;-5\n0;-5\n0;10\n\nX;Y\n"
                          "Line 0, closed=TRUE, boundary=FALSE;\n1;2\n-3;4\n"
                          "Line 1, closed=FALSE, boundary=TRUE;\n"
                          "MapPolygon:;\n0;0;NOEND\n0;9;NOEND\n9;9;END\n");

    // Read back with the CSV reader: the rows of the polygon give its points and ring ends.
    File in(MrString(file.string().c_str()), File::kGenericRead, File::kShareRead, File::kOpenExisting,
            File::kAttributeNormal);
    ASSERT_EQ(in.Open(), 0u);
    // The separator has to match the one the dump writes. The parser reads through the open file,
    // so that is closed after the last row.
    CSVParser parser(&in, ';');
    std::vector<std::vector<std::string>> rows;
    while (CSVRow* row = parser.ReadRow()) {
        // The empty line after the rectangle is skipped and doesn't count below.
        if (row->IsEmptyLine())
            continue;
        std::vector<std::string> fields;
        for (int i = 0; i < row->GetFieldCount(); ++i)
            fields.push_back(row->GetField(i).toStdString());
        rows.push_back(fields);
    }
    in.Close();
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Rectangle"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"20", "-5"}));
    EXPECT_EQ(rows[6], (std::vector<std::string>{"X", "Y"}));
    EXPECT_EQ(rows[9], (std::vector<std::string>{"-3", "4"}));
    EXPECT_EQ(rows[14], (std::vector<std::string>{"9", "9", "END"}));

    // A link planted at the next name is replaced, its target untouched.
    std::ofstream(m_dir / "victim.txt") << "keep";
    fs::create_symlink(m_dir / "victim.txt", Diag() / "dump" / "dump003.csv");
    // The counter now stands at 3, so this dump meets the link. Without a polygon a null pointer
    // is passed, and the dump still succeeds.
    ASSERT_TRUE(dump->Dump(dump->NextFileName(), lines, nullptr, MercatorRectangle()));
    EXPECT_EQ(Read(m_dir / "victim.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(Diag() / "dump" / "dump003.csv"));
}

} // namespace
