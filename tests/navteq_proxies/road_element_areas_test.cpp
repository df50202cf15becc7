// The road-element area walk of the Navteq line and area proxies on the German scenario: each
// road element's smallest-unit paths as (postal district, order-8, built-up, named area), the log
// lines and reports of the odd cases, and the thresholds of the run's caches.
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "DbAccess/DbGeneral/GdfReadCache.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/GeocodingHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/HouseNumberHandlerFDNT.h"
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"
#include "tests/navteq_proxies/NavteqFixture.h"

namespace {

// Reports counts by this source name together with a report position, so the positions expected
// below (472, 540, 650) have to follow any edit that shifts code in the area proxy.
const char* const kArea = "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT";

// Turns paths into plain text so that the expected results can be written as literals. PathsOf and
// NameOf read the database and need Open() first; ToPoint asks the builder's record and works
// before it too.
class RoadElementAreasTest : public NavteqFixture {
protected:
    // "-" for an empty container, the postal code of a district, else the official name.
    static std::string NameOf(const AdministrativeContainerFIPtr& container)
    {
        // A path may leave a level without a container, so this test has to come before the area
        // reference is taken from it.
        if (container.Get() == nullptr)
            return "-";
        // Each name is read with a proxy of its own, which leaves the proxy that walks the road
        // element where it stands.
        AreaFeatureProxyFDNT p;
        p.ResetCache();
        // "?" marks an area that cannot be read or has no name, which keeps it apart from "-", the
        // level without a container.
        if (p.m_cursor.at(container->m_areaFeature) == nullptr)
            return "?";
        GDFName code;
        if (p.GetPsName(code))
            return code.GetText();
        VyArrayExtL<GDFName>& names = p.GetOfficialNames();
        return names.GetSize() > 0 ? std::string(names[0].GetText()) : "?";
    }
    static std::vector<std::string> Describe(const VyArray<SmallestUnitPathFIPtr>& paths)
    {
        // The texts keep the order of the paths, so the comparisons in the tests fix that order as
        // well. Within one text the district comes first and the named area last: "(80801,
        // Muenchen, Muenchen Stadt, Schwabing)".
        std::vector<std::string> out;
        for (const SmallestUnitPathFIPtr& path : paths)
            out.push_back("(" + NameOf(path->GetTopContainer()) + ", " + NameOf(path->GetLevel3Container()) + ", " +
                          NameOf(path->GetLevel2Container()) + ", " + NameOf(path->GetLevel1Container()) + ")");
        return out;
    }
    // The paths of the road element, its walk reading through the read cache when one is given.
    std::vector<std::string> PathsOf(const dbReference<DbLineFeature>& road, GdfReadCache* cache = nullptr)
    {
        LineFeatureProxyFDNT line;
        line.SetReadCache(cache);
        line.Reset();
        // The function returns a value, and the ASSERT macros of googletest only work in functions
        // returning void; hence EXPECT here.
        EXPECT_NE(line.m_cursor.at(road), nullptr);
        VyArray<SmallestUnitPathFIPtr> paths;
        // The flag starts false and is expected to stay so, also for the American roads, which go
        // through this helper too.
        bool northAmerica = false;
        line.GetAdministrativeContainers(paths, northAmerica);
        EXPECT_FALSE(northAmerica);
        return Describe(paths);
    }
    std::string ToPoint(const dbReference<DbLineFeature>& road)
    {
        return std::to_string(b.EditLine(road).m_toPoint.getOid());
    }
};

TEST_F(RoadElementAreasTest, GermanRoadsGetTheirPaths)
{
    const NavteqLayer::German g = nt.MakeGerman();
    // One road with all that its walk must produce. The paths and log lines are compared whole and
    // in order; a reportLine other than 0 asks for exactly one report, and from that place in the
    // area proxy.
    struct Case {
        const char* what;
        dbReference<DbLineFeature> road;
        std::vector<std::string> paths;
        std::vector<std::string> logLines;
        int reportLine; // 0: none
    };
    // The roads are created while this table is filled, which is why the table stands before
    // Open().
    std::vector<Case> cases = {
        {"named area in one built-up area in one order-8 area, no district: one path, both flags set",
         nt.Road("DEU", {g.schwabing, g.muenchenStadt, g.muenchen}),
         {"(-, Muenchen, Muenchen Stadt, Schwabing)"},
         {},
         0},
        {"the same with two districts of the built-up area: two paths",
         nt.Road("DEU", {g.schwabing, g.muenchenStadt, g.muenchen, g.district80801, g.district80802}),
         {"(80801, Muenchen, Muenchen Stadt, Schwabing)", "(80802, Muenchen, Muenchen Stadt, Schwabing)"},
         {},
         0},
        {"named area in two built-up areas and one order-8 area: generated as built-up",
         nt.Road("DEU", {g.isartal, g.muenchenStadt, g.garching, g.muenchen}),
         {"(-, Muenchen, -, Isartal)", "(-, Muenchen, Muenchen Stadt, -)", "(-, Muenchen, Garching, -)"},
         {"WARNING: Generating Named Area as BuiltUp ( AreaFeature Oid: " + std::to_string(Id(g.isartal)) + ")."},
         0},
        {"order-8 area without districts of its own, the road element with two",
         nt.Road("DEU", {g.freising, g.district85354, g.district85356}),
         {"(85354, Freising, -, -)", "(85356, Freising, -, -)"},
         {"Assigning more than One Postal District to an Order8 for a RoadElement. ( 2 Postal Districts )"},
         0},
        {"an order-8 area reached through a built-up area gets no path of its own",
         nt.Road("DEU", {g.muenchenStadt, g.muenchen, g.dachau}),
         {"(-, Muenchen, Muenchen Stadt, -)", "(-, Dachau, -, -)"},
         {},
         0},
        {"a built-up area in none of the road element's order-8 areas appends nothing",
         nt.Road("DEU", {g.erdingTown, g.freising}), {"(-, Freising, -, -)"}, {}, 540},
        {"a named area whose built-up area is in none of the road element's order-8 areas",
         nt.Road("DEU", {g.schwabing, g.muenchenStadt, g.dachau}), {"(-, Dachau, -, -)"}, {}, 472},
        {"a named area in none of the road element's built-up and order-8 areas",
         nt.Road("DEU", {g.schwabing, g.freising}), {"(-, Freising, -, -)"}, {}, 0},
        {"a road element in no area", nt.Road("DEU"), {}, {}, 0},
    };
    // These two log lines carry the id of the road's end point, known only once the road exists,
    // so they are added after the table is built. The indexes 6 and 7 are positions in the table:
    // a case inserted before them moves both.
    cases[6].logLines = {"Not exactly one order8 for builtup: ToPoint(" + ToPoint(cases[6].road) + ")"};
    cases[7].logLines = {"Not exactly one builtup for Named area : ToPoint(" + ToPoint(cases[7].road) + ")"};
    Open();
    // Each case read as it stands, then twice through one read cache (its related areas kept from
    // the first time): the same paths, lines and reports every time.
    GdfReadCache cache;
    // The cache outlives the single case, so roads that share an area, such as the four with
    // Schwabing, can meet each other's entries as early as pass 1.
    for (int pass = 0; pass < 3; ++pass)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", pass " + std::to_string(pass));
            log.Clear();
            // The report counters run on from case to case, so each case compares the difference
            // before and after its own walk.
            const int before = AllReports();
            const int reportsBefore = c.reportLine == 0 ? 0 : Reports(kArea, c.reportLine);
            EXPECT_EQ(PathsOf(c.road, pass == 0 ? nullptr : &cache), c.paths);
            std::vector<std::string> walkLines;
            // Reports also leave lines in the log. Those beginning with "Assertion" are dropped
            // here because the reports are checked by count below; what remains are the lines of
            // the walk itself.
            for (const std::string& l : log.lines)
                if (l.rfind("Assertion", 0) != 0)
                    walkLines.push_back(l);
            EXPECT_EQ(walkLines, c.logLines);
            // The total must grow by one and the expected place must grow by one. Together the two
            // checks rule out a further report from anywhere else.
            EXPECT_EQ(AllReports() - before, c.reportLine == 0 ? 0 : 1);
            if (c.reportLine != 0) {
                EXPECT_EQ(Reports(kArea, c.reportLine) - reportsBefore, 1);
            }
        }
}

// The Navteq geocoding reads its road elements through the fields of its set alone: what the
// reading of a road element gives (its names, exit name, RDS-TMC elements, paths, house numbers
// and what it logs and reports) is what it gives on whole records.
TEST_F(RoadElementAreasTest, TheRoadElementFieldsGiveWhatWholeRecordsGive)
{
    const NavteqLayer::German g = nt.MakeGerman();
    // The checks at the end pick roads by index: 0 and 2 get their extra attributes just below, 3
    // logs its end point, and 6 carries a name and a house number run.
    std::vector<dbReference<DbLineFeature>> roads = {
        nt.Road("DEU", {g.schwabing, g.muenchenStadt, g.muenchen, g.district80801, g.district80802}),
        nt.Road("DEU", {g.isartal, g.muenchenStadt, g.garching, g.muenchen}),
        nt.Road("DEU", {g.freising, g.district85354, g.district85356}),
        nt.Road("DEU", {g.schwabing, g.muenchenStadt, g.dachau}),
        nt.Road("DEU", {g.schwabing, g.freising}),
        nt.Road("DEU"),
        nt.Road("DEU", {g.schwabing, g.muenchenStadt},
                {nt.OfficialName("Leopoldstraße", "GER"),
                 nt.Run({NavteqLayer::Text("LS", "1"), NavteqLayer::Text("LE", "99"), NavteqLayer::Text("@L", "O")})}),
    };
    // Neither text is a valid RDS-TMC code, so reading this road has to log them; the log line is
    // the visible proof that the field was read.
    b.EditLine(roads[0]).m_generalAttributes.m_rdsTmc = {"no code", "also none"};
    b.EditLine(roads[2]).m_generalAttributes.m_additionalInfo.push_back(b.Name("Umgehung", "GER"));
    Open();
    const GeocodingHandlerFDNT handler;
    const dbFieldSet<DbLineFeature>* fields = handler.GetRoadElementFields();
    ASSERT_NE(fields, nullptr);
    // Every name ends in ";", so an empty list gives an empty text and a single name gives
    // "Umgehung;", the form searched for below.
    const auto texts = [](VyArray<GDFName> names) {
        std::string out;
        for (GDFName& n : names)
            out += std::string(n.GetText()) + ";";
        return out;
    };
    // Packs everything one reading yields into a single string: exit name, three name lists,
    // country, number of RDS-TMC elements, paths and number of house number ranges, separated by
    // "|", then the log lines and the report count. The proxy and cache are new for each call, so
    // the first reading cannot supply the second.
    const auto read = [&](const dbReference<DbLineFeature>& road, bool throughFields) {
        log.Clear();
        const int reportsBefore = AllReports();
        GdfReadCache cache;
        LineFeatureProxyFDNT line;
        line.SetReadCache(&cache);
        // The field set goes onto the cursor before SelectAt places it on the road. Without this
        // step the same code reads whole records, which gives the value to compare with.
        if (throughFields)
            line.m_cursor.setFields(*fields);
        EXPECT_NE(line.SelectAt(road), nullptr);
        GDFName exit;
        std::string out = line.GetExitNumber(exit) ? std::string(exit.GetText()) : "-";
        RoadElemGeocodingInfoFI info;
        info.Read(line, false);
        out += "|" + texts(info.m_officialNames) + "|" + texts(info.m_alternateNames) + "|" +
               texts(info.m_additionalInfoNames) + "|" + info.m_country.GetText() + "|" +
               std::to_string(line.GetAllTmcElements().GetSize()) + "|";
        for (const std::string& p : Describe(info.m_smallestUnitPaths))
            out += p;
        HouseNumberRanges ranges;
        HouseNumberHandlerFDNT().CollectRanges(line, false, ranges);
        // The range count closes the first line. A newline follows it even when nothing was
        // logged, so one range shows up as "|1\n".
        out += "|" + std::to_string(ranges.GetSize());
        for (const std::string& l : log.lines)
            out += "\n" + l;
        return out + "\nreports " + std::to_string(AllReports() - reportsBefore);
    };
    for (size_t i = 0; i < roads.size(); ++i) {
        SCOPED_TRACE(i);
        // Equality alone would also hold if both readings lacked a value; the searches after the
        // loop show that the values are really there.
        EXPECT_EQ(read(roads[i], true), read(roads[i], false));
    }
    // The cases above reach what the set must hold: the paths' logs name the road's end point,
    // the RDS-TMC texts are logged, the additional information is a name, the segmented
    // attributes give the official name and a house number range.
    EXPECT_NE(read(roads[3], true).find("ToPoint(" + ToPoint(roads[3]) + ")"), std::string::npos);
    EXPECT_NE(read(roads[0], true).find("Invalid RDS-TMC code 'no code'"), std::string::npos);
    EXPECT_NE(read(roads[2], true).find("|Umgehung;|"), std::string::npos);
    EXPECT_NE(read(roads[6], true).find("|Leopoldstraße;|"), std::string::npos);
    EXPECT_NE(read(roads[6], true).find("|1\n"), std::string::npos);
}

TEST_F(RoadElementAreasTest, AmericanRoadElementThroughItsBuiltUpArea)
{
    const NavteqLayer::American g = nt.MakeAmerican();
    // The first road lies in the built-up area, the second only in the order-8 area around it;
    // both carry the same district.
    auto mission = nt.Road("USA", {g.sanFranciscoCity, g.sanFrancisco, g.district94103});
    auto outside = nt.Road("USA", {g.sanFrancisco, g.district94103});
    Open();
    EXPECT_EQ(PathsOf(mission), (std::vector<std::string>{"(94103, San Francisco, San Francisco City, -)"}));
    // The district belongs to the built-up area only; the order-8 area of its own has none and
    // takes the road element's.
    EXPECT_EQ(PathsOf(outside), (std::vector<std::string>{"(94103, San Francisco, -, -)"}));
    // PathsOf returns only texts, so the road is walked again here to get at the containers
    // themselves.
    LineFeatureProxyFDNT line;
    Go(line, mission);
    VyArray<SmallestUnitPathFIPtr> paths;
    bool northAmerica = false;
    line.GetAdministrativeContainers(paths, northAmerica);
    // This has to be an ASSERT, since the lines below take paths[0].
    ASSERT_EQ(paths.GetSize(), 1);
    OfficialCodeHierarchy h;
    paths[0]->GetOfficialCodeHierarchy(h);
    // The codes stay text: "06" and "0667000" keep leading zeros that a passage through integers
    // would lose.
    EXPECT_EQ(h.ToStdString(), "840;06;06075;0667000");
    GDFName zip;
    AreaFeatureProxyFDNT district;
    Go(district, paths[0]->GetTopContainer()->m_areaFeature);
    ASSERT_TRUE(district.GetPsName(zip));
    EXPECT_EQ(std::string(zip.GetText()), "94103");
    // The count is absolute here, so neither the opening nor any walk above may have reported
    // anything.
    EXPECT_EQ(AllReports(), 0);
}

// Tries each threshold with a pair of areas, one exactly at the limit and one just above it: 10
// and 11, 5 and 6, 2 and 3. Only the larger of a pair may end up in its cache.
TEST_F(RoadElementAreasTest, CacheThresholds)
{
    using P = GDFBuilder;
    // Counts on across all calls of the lambda, so that two calls never produce the same generated
    // name.
    int serial = 0;
    // n areas of a class, each related to area by the relationship.
    auto related = [&](const dbReference<DbAreaFeature>& area, uint16_t code, int32_t cls, int n) {
        std::vector<dbReference<DbAreaFeature>> out;
        for (int i = 0; i < n; ++i) {
            const std::string id = std::to_string(++serial);
            // Class 3136 is the postal district, which has its own builder function; the other
            // classes go through Area.
            out.push_back(cls == 3136 ? nt.PostalDistrict("D" + id) : nt.Area(cls, id, "A" + id));
            nt.Relate(code, P::Part(area), P::Part(out.back()));
        }
        return out;
    };
    auto named10 = nt.Area(3120, "1", "Named ten"), named11 = nt.Area(3120, "2", "Named eleven");
    // Relationship 1018 leads from a named area to its built-up areas and also from a built-up
    // area to its districts; 1007 leads from a built-up area to its order-8 areas and 1009 from an
    // order-8 area to its districts.
    related(named10, 1018, 3110, 10);
    related(named11, 1018, 3110, 11);
    auto builtUp5 = nt.Area(3110, "3", "Built-up five"), builtUp6 = nt.Area(3110, "4", "Built-up six");
    // The returned areas are kept because one of them must later stand in for the road's own
    // order-8 area.
    const auto order8Of5 = related(builtUp5, 1007, 1119, 5);
    const auto order8Of6 = related(builtUp6, 1007, 1119, 6);
    related(builtUp5, 1018, 3136, 2);
    related(builtUp6, 1018, 3136, 3);
    auto order8With5 = nt.Area(1119, "5", "Order-8 five"), order8With6 = nt.Area(1119, "6", "Order-8 six");
    related(order8With5, 1009, 3136, 5);
    related(order8With6, 1009, 3136, 6);
    // A named area in one built-up area (no districts) in one order-8 area: the searches without
    // threshold keep even an empty result.
    auto named = nt.Area(3120, "7", "Named"), builtUp = nt.Area(3110, "8", "Built-up");
    auto order8 = nt.Area(1119, "9", "Order-8");
    nt.Relate(1018, P::Part(named), P::Part(builtUp));
    nt.Relate(1007, P::Part(builtUp), P::Part(order8));
    Open();

    // No road stands behind these direct calls, so the end point handed on is a null reference.
    const dbReference<DbPointFeature> toPoint;
    VyArray<AdministrativeContainerFIPtr> none, order8s, builtUps;
    VyArray<uint8_t> order8Flags, builtUpFlags;
    VyArray<SmallestUnitPathFIPtr> paths;
    AreaFeatureProxyFDNT p;
    // With no built-up or order-8 areas given for the road, these calls matter only for the
    // searches they make. They find 10 and 11 built-up areas but no order-8 areas, so only the
    // second area is kept, and only in the first cache.
    for (const auto& area : {named10, named11}) {
        Go(p, area);
        p.AppendNamedAreaPaths(toPoint, none, none, none, order8Flags, builtUpFlags, paths);
    }
    for (const auto& [area, first] : {std::pair{builtUp5, order8Of5[0]}, std::pair{builtUp6, order8Of6[0]}}) {
        // The flags run parallel to the containers, one per entry, so both lists are rebuilt
        // together in each round.
        order8s.RemoveAll();
        order8s.Add(AdministrativeContainerFIPtr(new AdministrativeContainerFI(first)));
        order8Flags.RemoveAll();
        order8Flags.Add(0);
        Go(p, area);
        p.AppendBuiltUpPaths(toPoint, none, order8s, order8Flags, paths);
        // The area used in a path is marked, which is how the order-8 area later gets no path of
        // its own.
        EXPECT_EQ(order8Flags[0], 1);
    }
    for (const auto& area : {order8With5, order8With6}) {
        Go(p, area);
        p.AppendOrder8Paths(toPoint, none, paths);
    }
    order8s.RemoveAll();
    order8s.Add(AdministrativeContainerFIPtr(new AdministrativeContainerFI(order8)));
    builtUps.Add(AdministrativeContainerFIPtr(new AdministrativeContainerFI(builtUp)));
    order8Flags.RemoveAll();
    order8Flags.Add(0);
    // This list has been empty until now; one entry matches the single built-up area added above.
    builtUpFlags.Add(0);
    Go(p, named);
    p.AppendNamedAreaPaths(toPoint, none, builtUps, order8s, order8Flags, builtUpFlags, paths);
    EXPECT_EQ(builtUpFlags[0], 1);
    EXPECT_EQ(order8Flags[0], 1);

    using A = AreaFeatureProxyFDNT;
    struct Case {
        const char* what;
        A::RunCache cache;
        std::vector<uint32_t> ids;
    };
    // Each list is the complete content of its cache, so an area that should have stayed below a
    // threshold fails the comparison as well. The ids belong to the area searched from: for the
    // built-up area of a named area that is the built-up area.
    const std::vector<Case> cases = {
        {"named area built-ups: more than 10", A::NamedAreaBuiltUps, {Id(named11)}},
        {"named area order-8 areas: more than 10 (none had any)", A::NamedAreaOrder8s, {}},
        {"order-8 areas of the named area's built-up area: always", A::NamedAreaBuiltUpOrder8s, {Id(builtUp)}},
        {"districts of the named area's built-up area: always, also none", A::NamedAreaBuiltUpDistricts,
         {Id(builtUp)}},
        {"built-up order-8 areas: more than 5", A::BuiltUpOrder8s, {Id(builtUp6)}},
        {"built-up districts: more than 2", A::BuiltUpDistricts, {Id(builtUp6)}},
        {"order-8 districts: more than 5", A::Order8Districts, {Id(order8With6)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CachedIds(c.cache), c.ids);
    }
    VyArray<AdministrativeContainerFIPtr> kept;
    // A successful lookup with no entries tells a kept empty result from a missing one.
    ASSERT_TRUE(A::GetRunCache(A::NamedAreaBuiltUpDistricts).Lookup(Id(builtUp), kept));
    EXPECT_EQ(kept.GetSize(), 0);
    ASSERT_TRUE(A::GetRunCache(A::BuiltUpOrder8s).Lookup(Id(builtUp6), kept));
    // All six order-8 areas are kept, although the call was given only the first as the road's.
    EXPECT_EQ(kept.GetSize(), 6);

    // A new import run starts with empty caches.
    HandlerFactoryFDNT factory;
    for (int i = 0; i < A::kRunCacheCount; ++i)
        EXPECT_EQ(A::GetRunCache(A::RunCache(i)).GetCount(), 0);
}

TEST_F(RoadElementAreasTest, MarkContainerUsedReportsAStranger)
{
    // Needs no database: the references 16 and 32 are only compared, never read.
    VyArray<AdministrativeContainerFIPtr> list;
    list.Add(AdministrativeContainerFIPtr(new AdministrativeContainerFI(dbReference<DbAreaFeature>(16))));
    VyArray<uint8_t> flags;
    flags.Add(0);
    // The container passed is a different object from the one in the list, so the match must come
    // from the area reference and not from the pointer.
    AreaFeatureProxyFDNT::MarkContainerUsed(
        AdministrativeContainerFIPtr(new AdministrativeContainerFI(dbReference<DbAreaFeature>(16))), list, flags);
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(AllReports(), 0);
    // Reference 32 is not in the list, which must give one report.
    AreaFeatureProxyFDNT::MarkContainerUsed(
        AdministrativeContainerFIPtr(new AdministrativeContainerFI(dbReference<DbAreaFeature>(32))), list, flags);
    EXPECT_EQ(Reports(kArea, 650), 1);
}

} // namespace
