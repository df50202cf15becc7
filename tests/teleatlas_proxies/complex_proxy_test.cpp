// The TeleAtlas complex feature proxy on built GDF databases.
#include <string>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SmallestUnitPathFDTA.h"
#include "tests/teleatlas_proxies/TeleAtlasFixture.h"

namespace {

// Places the complex feature proxy on records of built databases and checks its decoded values,
// the official code hierarchy and the smallest unit paths it makes from postal data. The hierarchy
// is built by climbing from a feature to the complex feature that contains it until a country is
// reached, and is printed from the top down. Trouble shows up in two ways: as assertion reports
// counted by line of the source named here, and as log lines matched by their text. Both
// accumulate during a test, so later expectations include what earlier calls raised.
const char* const kSource = "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA";
// Compared with the start of log lines, so the spelling has to match the logged text letter for
// letter. The feature's oid and a closing bracket follow it.
const std::string kNoUnit = "Cannot find Unit of Measurment on Complex Feature oid(";

class ComplexProxyTest : public TeleAtlasFixture {
protected:
    // Starts from a new proxy each time, so the result depends on the database and the given
    // feature alone.
    std::string Hierarchy(const dbReference<DbComplexFeature>& ref)
    {
        ComplexFeatureProxyFDTA p;
        Go(p, ref);
        OfficialCodeHierarchy h;
        p.BuildOfficialCodeHierarchy(h);
        return h.ToStdString();
    }
};

TEST_F(ComplexProxyTest, UnitOfMeasurement)
{
    struct Case {
        std::vector<TAField> fields;
        const char* unit;
        bool logged;
    };
    // KPH is also the fallback: an unknown unit still answers true with KPH, and the log line is
    // the sole difference from a real "1F" of 1. In the last case the later "1F" replaces the
    // earlier, turning MPH into KPH.
    const std::vector<Case> cases = {
        {{TAField::Int("1F", 2)}, "MPH", false},
        {{TAField::Int("1F", 1)}, "KPH", false},
        // A value other than 1 and 2 leaves the unit unknown, which is logged like a missing one.
        {{TAField::Int("1F", 3)}, "KPH", true},
        {{TAField::Int("4F", 1)}, "KPH", true},
        {{TAField::Int("1F", 2), TAField::Int("1F", 1)}, "KPH", false},
    };
    // Runs parallel to the cases: refs[i] is the feature built from cases[i]. They are all built
    // ahead of Open().
    std::vector<dbReference<DbComplexFeature>> refs;
    for (const Case& c : cases)
        refs.push_back(b.Complex(1111, {}, {ta.Run(c.fields)}));
    Open();
    ComplexFeatureProxyFDTA p;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // The log keeps the lines of earlier cases, so the number of new ones is a difference.
        const size_t before = log.StartingWith(kNoUnit).size();
        Go(p, refs[i]);
        GDFName unit;
        EXPECT_TRUE(p.GetUnitOfMeasurement(unit));
        EXPECT_STREQ(unit.GetText(), cases[i].unit);
        EXPECT_STREQ(unit.GetLanguageCode(), "");
        const std::vector<std::string> lines = log.StartingWith(kNoUnit);
        // Must stop the test on a mismatch, because lines.back() below is taken to be this case's
        // line and needs a non-empty list.
        ASSERT_EQ(lines.size() - before, cases[i].logged ? 1u : 0u);
        if (cases[i].logged) {
            EXPECT_EQ(lines.back(), kNoUnit + std::to_string(refs[i].getOid()) + ")");
        }
    }
}

TEST_F(ComplexProxyTest, IntersectionValuesAndNames)
{
    // The unlisted "Q7" joins the alternate names in field order, after the two "AN" texts. The
    // closing "AN" without a name adds no entry, so three names remain.
    auto crossing =
        b.Complex(4145, {},
                  {ta.Run({TAField::Int("4F", 5), TAField::Int("IT", 2), TAField::Name("AN", "Kreuz A"),
                           TAField::Name("AN", "Kreuz B"), TAField::Name("Q7", "Kreuz C"), TAField::Name("ON", "Kreuz"),
                           TAField::Int("PO", 12), TAField::Int("FC", 1), TAField::NoName("AN")})});
    auto plain = b.Complex(4145, {}, {ta.Run({TAField::Int("FC", 1)})});
    Open();
    ComplexFeatureProxyFDTA p;
    Go(p, crossing);
    EXPECT_EQ(p.GetAttribute4F().m_value, 5);
    EXPECT_TRUE(p.GetAttribute4F().IsValid());
    EXPECT_EQ(p.GetAttributeIT().m_value, 2);
    EXPECT_EQ(Texts(p.GetAlternateNames()), (std::vector<std::string>{"Kreuz A", "Kreuz B", "Kreuz C"}));
    EXPECT_EQ(Texts(p.GetOfficialNames()), (std::vector<std::string>{"Kreuz"}));
    EXPECT_EQ(p.GetAttributePO(), 12);
    // The complex proxy keeps no attribute stack.
    EXPECT_EQ(p.GetAttributeStack().GetSize(), 0);

    // Reuses the proxy on purpose: values and names of the crossing must be gone after the move,
    // not merely hidden by new ones.
    Go(p, plain);
    EXPECT_FALSE(p.GetAttribute4F().IsValid());
    EXPECT_FALSE(p.GetAttributeIT().IsValid());
    EXPECT_EQ(p.GetAlternateNames().GetSize(), 0);
}

TEST_F(ComplexProxyTest, OfficialCodeHierarchies)
{
    auto de = ta.MakeGerman();
    // Built from the bottom up, because a containing feature needs references to its parts. The
    // climb from the municipality collects 0916, 091 and 276, and the text shows them in reverse.
    // Leading zeros survive, so the codes are handled as text.
    auto muni = b.Complex(1113, {}, {ta.Code("0916")});
    auto district = b.Complex(1112, {GDFBuilder::Part(muni)}, {ta.Code("091")});
    auto bw = b.Complex(1111, {GDFBuilder::Part(district)}, {ta.Code("276")}, "DEU");
    (void)bw;
    auto gb = ta.MakeBritish();
    // No code at all: the official name stands in; without either the level is reported.
    auto named = b.Complex(1112, {}, {ta.OfficialName("Nameless")});
    auto top = b.Complex(1111, {GDFBuilder::Part(named)}, {ta.Code("40")}, "AUT");
    (void)top;
    Open();
    EXPECT_EQ(Hierarchy(muni), "276;091;0916");
    EXPECT_EQ(Hierarchy(de.state), "276;09");
    EXPECT_EQ(Hierarchy(de.country), "276");
    EXPECT_EQ(Hierarchy(gb.county), "9999;826;E10");
    EXPECT_EQ(Hierarchy(named), "40;Nameless");
    EXPECT_EQ(AllReports(), 0);

    ComplexFeatureProxyFDTA p;
    Go(p, gb.county);
    OfficialCodeHierarchy h;
    p.BuildOfficialCodeHierarchy(h);
    ASSERT_EQ(h.GetLevelCount(), 3);
    // The level above Great Britain has no record behind it. It carries an order and a name
    // instead of a reference, and the real features start at level 1.
    ASSERT_TRUE(h.IsVirtualLevel(0));
    uint8_t order = 0;
    GDFName name;
    h.GetVirtualAdministrative(0, order, name);
    EXPECT_EQ(order, 44);
    EXPECT_STREQ(name.GetText(), "Great Britain");
    EXPECT_STREQ(name.GetLanguageCode(), "ENG");
    EXPECT_EQ(h.GetRefB(1).getOid(), gb.country.getOid());
    EXPECT_EQ(h.GetRefB(2).getOid(), gb.county.getOid());
    // The proxy's own position is kept.
    EXPECT_EQ(p.m_cursor.currentId(), gb.county.getOid());
}

TEST_F(ComplexProxyTest, ChainsThatDoNotEndAtACountry)
{
    // After the hand-made link below, x lies in y and y lies in x, so a climb without a check for
    // repeated features would not end.
    auto x = b.Complex(1112, {}, {ta.Code("1")});
    auto y = b.Complex(1112, {GDFBuilder::Part(x)}, {ta.Code("2")});
    // A broken database: y is also used in x, so the parents go round.
    b.EditComplex(y).m_usedInComplexFeature.push_back(DbComplexFeatureUse());
    b.EditComplex(y).m_usedInComplexFeature.back().m_featureClassCode = 1112;
    b.EditComplex(y).m_usedInComplexFeature.back().m_complexFeature = x;
    auto orphan = b.Complex(1112, {}, {ta.Code("3")});
    auto shared = b.Complex(1113, {}, {ta.Code("5")});
    auto p1 = b.Complex(1111, {GDFBuilder::Part(shared)}, {ta.Code("6")}, "NLD");
    auto p2 = b.Complex(1111, {GDFBuilder::Part(shared)}, {ta.Code("7")}, "BEL");
    (void)p2;
    Open();
    EXPECT_EQ(Hierarchy(x), "2;1"); // x, its parent y, then x again: the walk stops
    // The ring raises two reports: one for meeting x again, and one because the climb ended
    // without a country.
    EXPECT_EQ(Reports(kSource, 171), 1);
    EXPECT_EQ(Reports(kSource, 197), 1);

    EXPECT_EQ(Hierarchy(orphan), "3");
    // A running count: one from the ring and one from the orphan, whose climb ends at once.
    EXPECT_EQ(Reports(kSource, 197), 2);

    EXPECT_EQ(Hierarchy(shared), "6;5");
    EXPECT_EQ(log.Count("Error: Administrative Complex Features " + std::to_string(shared.getOid()) +
                        " belongs to more thant one other Complex Feature"),
              1);
    EXPECT_EQ(AllReports(), 3);
    (void)p1;
}

TEST_F(ComplexProxyTest, SmallestUnitPathsFromPostalInfos)
{
    auto unit = b.Complex(1119, {}, {ta.Code("9")});
    Open();
    ComplexFeatureProxyFDTA p;
    Go(p, unit);
    VyArray<CompositePostalInfoFDTA> infos;
    VyArray<SmallestUnitPathFIPtr> paths;
    // With no postal information the feature still gets one path.
    p.AppendSmallestUnitPaths(infos, paths);
    ASSERT_EQ(paths.GetSize(), 1);

    infos.SetSize(2);
    infos[0].m_postalCode = GDFName("1010", "");
    infos[1].m_postalCode = GDFName("1020", "");
    // The call appends and does not clear the list: 1 path from before plus 2 new ones makes 3.
    p.AppendSmallestUnitPaths(infos, paths);
    ASSERT_EQ(paths.GetSize(), 3);
    auto* first = static_cast<SmallestUnitPathFDTA*>(paths[1].Get());
    auto* second = static_cast<SmallestUnitPathFDTA*>(paths[2].Get());
    // Paths made by one call share a single container for the feature, while the path of the
    // earlier call has a container of its own.
    EXPECT_EQ(first->GetLevel3Container().Get(), second->GetLevel3Container().Get());
    EXPECT_NE(paths[0]->GetLevel3Container().Get(), first->GetLevel3Container().Get());
    EXPECT_EQ(first->GetLevel3Container()->m_complexFeature.getOid(), unit.getOid());
    EXPECT_TRUE(first->GetLevel2Container().IsNull());
    EXPECT_STREQ(first->GetPostalInfo().m_postalCode.Text().ToLatin1().c_str(), "1010");
    EXPECT_STREQ(second->GetPostalInfo().m_postalCode.Text().ToLatin1().c_str(), "1020");
    // The complex feature is the path's unit.
    EXPECT_TRUE(first->IsLevel3Path());
    OfficialCodeHierarchy h;
    first->GetOfficialCodeHierarchy(h);
    EXPECT_EQ(Reports(kSource, 197), 1); // no country above it
    EXPECT_EQ(h.ToStdString(), "9");
}

} // namespace
