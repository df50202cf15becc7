// The TeleAtlas point and relationship proxies and the proxy factory on built GDF databases.
#include <memory>
#include <string>

#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "DbAccess/DbAccessFDTA/PointFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/RelationshipProxyFDTA.h"
#include "tests/teleatlas_proxies/TeleAtlasFixture.h"

namespace {

// Checks how the TeleAtlas point and relationship proxies turn the attribute fields of a GDF
// record into names, codes and flags, and which proxies the factory makes. A test that reads
// records builds them first, then calls Open(), and then moves a proxy from record to record with
// Go() before it compares the getters. Both the values and the reports raised on the way are
// checked, the reports by class name and number. Several tests reuse one proxy, so a value left
// over from the record before would show up as a failure.
const char* const kPoint = "PointFeatureProxyFDTA";
const char* const kRelationship = "RelationshipProxyFDTA";

std::string Str(const QString& s)
{
    return s.toStdString();
}

class PointProxyTest : public TeleAtlasFixture {
protected:
    // All fields go into one run, in the order given, which matters because for several types a
    // later field replaces an earlier one. An empty list gives a point with no run at all, not a
    // point with an empty run.
    dbReference<DbPointFeature> PointWith(const std::vector<TAField>& fields)
    {
        std::vector<dbReference<DbSegmentedAttribute>> runs;
        if (!fields.empty())
            runs.push_back(ta.Run(fields));
        // The counter goes up before it is used, so the points of a test lie at x 100, 200, 300
        // and no two share a position.
        return b.Point(7379, {b.Node(int32_t(100 * ++points), 0)}, runs);
    }
    int points = 0;
};

TEST_F(PointProxyTest, PointWithoutAttributes)
{
    // With no run attached, every getter below has to fall back to its default. For the resolver
    // code that is -1, for the population class an invalid value.
    auto bare = PointWith({});
    Open();
    PointFeatureProxyFDTA p;
    Go(p, bare);
    EXPECT_EQ(Str(p.GetOfficialNameText()), "");
    EXPECT_EQ(Str(p.GetStreetName()), "");
    EXPECT_EQ(Str(p.GetHouseNumber()), "");
    EXPECT_EQ(Str(p.GetTelephone()), "");
    EXPECT_EQ(Str(p.GetBrandName()), "");
    EXPECT_EQ(Str(p.GetCityName()), "");
    EXPECT_FALSE(p.HasNationalImportance());
    EXPECT_EQ(p.GetResolverCode(), -1);
    EXPECT_FALSE(p.GetPopulationClass().IsValid());
    EXPECT_FALSE(p.IsCountryCapital());
    EXPECT_EQ(p.GetOfficialNames().GetSize(), 0);
    EXPECT_EQ(p.GetRouteNumbers().GetSize(), 0);
    // The caller owns the returned container, hence the unique_ptr. A point that takes part in no
    // relationship gives null.
    std::unique_ptr<AdministrativeContainerFDTA> none(p.GetAdministrativeContainer());
    EXPECT_EQ(none, nullptr);
}

TEST_F(PointProxyTest, PointAttributes)
{
    // "ON" and "IM" are each given twice on purpose. Both "ON" names stay in the list, while the
    // single-value getters have to settle on one field.
    auto poi = PointWith(
        {TAField::Name("ON", "Hofbraeuhaus", "GER"), TAField::Name("ON", "Hofbraeuhaus am Platzl", "GER"),
         TAField::Name("AN", "HB"), TAField::Name("Q7", "HB Muenchen"), TAField::Name("TL", "+49 (89) 290-136-100"),
         TAField::Name("BN", "Staatliches Hofbraeuhaus"), TAField::Name("9H", "9"), TAField::Name("6T", "Platzl"),
         TAField::Name("9D", "Muenchen"), TAField::Int("IM", 1), TAField::Int("IM", 7), TAField::Int("9F", 7311),
         TAField::Int("6B", 4), TAField::Int("9E", 0), TAField::Int("FC", 300)});
    Open();
    PointFeatureProxyFDTA p;
    Go(p, poi);
    EXPECT_EQ(Texts(p.GetOfficialNames()), (std::vector<std::string>{"Hofbraeuhaus", "Hofbraeuhaus am Platzl"}));
    // The text is that of the last "ON" field, although the list above keeps both.
    EXPECT_EQ(Str(p.GetOfficialNameText()), "Hofbraeuhaus am Platzl");
    EXPECT_EQ(Texts(p.GetAlternateNames()), (std::vector<std::string>{"HB", "HB Muenchen"}));
    // Blanks, brackets and hyphens are dropped and the plus sign is kept: "+49 (89) 290-136-100"
    // becomes "+4989290136100".
    EXPECT_EQ(Str(p.GetTelephone()), "+4989290136100");
    EXPECT_EQ(Str(p.GetBrandName()), "Staatliches Hofbraeuhaus");
    EXPECT_EQ(Str(p.GetHouseNumber()), "9");
    EXPECT_EQ(Str(p.GetStreetName()), "Platzl");
    EXPECT_EQ(Str(p.GetCityName()), "Muenchen");
    // "IM" 7 is reported and leaves the earlier value.
    EXPECT_TRUE(p.HasNationalImportance());
    EXPECT_EQ(Reports(kPoint, 130), 1);
    EXPECT_EQ(p.GetResolverCode(), 7311);
    EXPECT_EQ(p.GetPopulationClass().m_value, 4);
    EXPECT_TRUE(p.GetPopulationClass().IsValid());
    EXPECT_TRUE(p.IsCountryCapital());
    AttributeStackFDTA& stack = p.GetAttributeStack();
    // Of all these fields only "FC" reaches the stack; the others are taken by their own getters.
    // The size is asserted because the next lines index into the stack.
    ASSERT_EQ(stack.GetSize(), 1);
    EXPECT_EQ(stack[0].m_value, 300);
    EXPECT_EQ(stack[0].m_secondValue, 300);
    EXPECT_TRUE(stack[0].m_flag); // 300 & 0xFF = 44
}

TEST_F(PointProxyTest, OneValueTable)
{
    // One row gives the fields of a point and the three answers expected from it. The rows pin
    // down what happens with repeated fields: "9E" 0 followed by 1 is no capital, and "IM" 1
    // followed by 2 is not of national importance, so the later field decides.
    struct Case {
        std::vector<TAField> fields;
        bool capital;
        bool national;
        const char* telephone;
    };
    const std::vector<Case> cases = {
        {{TAField::Int("9E", 3)}, false, false, ""},
        {{TAField::Int("9E", 0), TAField::Int("9E", 1)}, false, false, ""},
        {{TAField::Int("IM", 1), TAField::Int("IM", 2)}, false, false, ""},
        {{TAField::Name("TL", "0049-(0)89 / 1 2")}, false, false, "004908912"},
        {{TAField::Name("TL", "++1 x")}, false, false, "++1"},
        // A name field without a reference gives its value text.
        {{TAField::Text("TL", "+1 555"), TAField::Int("IM", 1)}, false, true, "+1555"},
    };
    // All points are built before Open(), and the references are kept in the order of the cases so
    // that one index serves both.
    std::vector<dbReference<DbPointFeature>> refs;
    for (const Case& c : cases)
        refs.push_back(PointWith(c.fields));
    Open();
    PointFeatureProxyFDTA p;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Go(p, refs[i]);
        EXPECT_EQ(p.IsCountryCapital(), cases[i].capital);
        EXPECT_EQ(p.HasNationalImportance(), cases[i].national);
        EXPECT_EQ(Str(p.GetTelephone()), cases[i].telephone);
    }
    // "IM" 2 clears the flag silently, whereas the 7 in the test above raises a report and changes
    // nothing.
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(PointProxyTest, ReusedProxyKeepsNothingOfThePreviousRecord)
{
    // The first record fills each member that is checked again after the move to the second one.
    auto first =
        PointWith({TAField::Int("9F", 7311), TAField::Name("ON", "A"), TAField::Int("6B", 2), TAField::Int("9E", 0),
                   TAField::Int("IM", 1), TAField::Name("TL", "1"), TAField::Name("BN", "B"), TAField::Int("FC", 1)});
    auto second = PointWith({TAField::Int("FC", 2)});
    // Fields without a name reference and without a text add no name and no text.
    auto empty = PointWith({TAField::NoName("ON"), TAField::NoName("AN"), TAField::NoName("BN")});
    Open();
    PointFeatureProxyFDTA p;
    Go(p, first);
    EXPECT_EQ(p.GetResolverCode(), 7311);
    // The second record has only an "FC" field, so each default below proves that the move cleared
    // the member.
    Go(p, second);
    EXPECT_EQ(p.GetResolverCode(), -1);
    EXPECT_EQ(p.GetOfficialNames().GetSize(), 0);
    EXPECT_EQ(Str(p.GetOfficialNameText()), "");
    EXPECT_FALSE(p.GetPopulationClass().IsValid());
    EXPECT_FALSE(p.IsCountryCapital());
    EXPECT_FALSE(p.HasNationalImportance());
    EXPECT_EQ(Str(p.GetTelephone()), "");
    EXPECT_EQ(Str(p.GetBrandName()), "");
    // A stack that was not emptied would hold two entries here, the 1 of the first record and the
    // 2 of this one.
    ASSERT_EQ(p.GetAttributeStack().GetSize(), 1);
    EXPECT_EQ(p.GetAttributeStack()[0].m_value, 2);
    Go(p, empty);
    EXPECT_EQ(p.GetOfficialNames().GetSize(), 0);
    EXPECT_EQ(p.GetAlternateNames().GetSize(), 0);
    EXPECT_EQ(Str(p.GetBrandName()), "");
    EXPECT_EQ(AllReports(), 0);
}

TEST_F(PointProxyTest, AdministrativeContainerOfACityCentre)
{
    auto de = ta.MakeGerman();
    // Relationships the walk passes over: another code, no parts, a point first.
    auto other = PointWith({});
    b.Relationship(1022, {GDFBuilder::Part(other)});
    // A relationship without parts names no point, so the use that ties it to the point is added
    // by hand below.
    auto empty = b.Relationship(1006, {});
    DbRelationshipUse use;
    use.m_relationshipCode = 1006;
    use.m_relationship = empty;
    b.EditPoint(other).m_usedInRelationship.push_back(use);
    auto county = b.Complex(1112, {}, {ta.Code("091")});
    // This is the relationship that answers for this point: the code is 1006 and its first part is
    // a complex feature.
    b.Relationship(1006, {GDFBuilder::Part(county), GDFBuilder::Part(other)});
    auto pointFirst = PointWith({});
    // The built-up area comes second here. Only the first part is considered, so this relationship
    // yields no container.
    b.Relationship(1006, {GDFBuilder::Part(pointFirst), GDFBuilder::Part(de.builtUp)});
    Open();
    PointFeatureProxyFDTA p;
    Go(p, de.centre);
    std::unique_ptr<AdministrativeContainerFDTA> place(p.GetAdministrativeContainer());
    ASSERT_NE(place, nullptr);
    // The kind tells which reference is filled: 1 goes with m_areaFeature, 2 with
    // m_complexFeature.
    EXPECT_EQ(place->m_kind, 1u);
    EXPECT_EQ(place->m_areaFeature.getOid(), de.builtUp.getOid());
    EXPECT_FALSE(p.IsLoaded()); // read from the record only
    EXPECT_EQ(AllReports(), 0);

    Go(p, other);
    std::unique_ptr<AdministrativeContainerFDTA> complex(p.GetAdministrativeContainer());
    ASSERT_NE(complex, nullptr);
    EXPECT_EQ(complex->m_kind, 2u);
    EXPECT_EQ(complex->m_complexFeature.getOid(), county.getOid());
    // The walk reports on its way to the county but does not stop: one report each under 207 and
    // 191, and the container is still found.
    EXPECT_EQ(Reports(kPoint, 207), 1);
    EXPECT_EQ(Reports(kPoint, 191), 1);

    Go(p, pointFirst);
    std::unique_ptr<AdministrativeContainerFDTA> none(p.GetAdministrativeContainer());
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(Reports(kPoint, 202), 1);
    // The total is 207, 191 and 202 once each, so nothing else was reported for the three points.
    EXPECT_EQ(AllReports(), 3);
}

using RelationshipProxyTest = PointProxyTest;

TEST_F(RelationshipProxyTest, SignpostRelationships)
{
    auto n = b.Node(0, 0);
    auto j = b.Point(4120, {n});
    // "4J" opens a destination and the names after it fill it. "Wels" replaces "Salzburg" and
    // "Exit" replaces "Ausfahrt", then "6K" 3 closes it. "Wien" comes too late and becomes a loose
    // name, and "FC" goes to the stack.
    auto destination =
        b.Relationship(2128, {GDFBuilder::Part(j)},
                       {ta.Run({TAField::Int("4J", 1), TAField::Name("4G", "Salzburg"), TAField::Name("4E", "Ausfahrt"),
                                TAField::Name("4E", "Exit"), TAField::Name("4G", "Wels"), TAField::Int("6K", 3),
                                TAField::Name("4G", "Wien"), TAField::Int("FC", 9)})});
    // "RN" and "6W" form a route number and the four "6K" values after it join the same connecting
    // info. "4J" then opens a destination, which takes its own "RN", "6W" and "4G".
    auto connecting = b.Relationship(
        2128, {GDFBuilder::Part(j)},
        {ta.Run({TAField::Name("RN", "A8"), TAField::Int("6W", 2), TAField::Int("6K", 3), TAField::Int("6K", 4),
                 TAField::Int("6K", 1), TAField::Int("6K", 2), TAField::Int("4J", 2), TAField::Name("RN", "E52"),
                 TAField::Int("6W", 1), TAField::Name("4G", "Ulm"), TAField::Int("6K", 9)})});
    auto plain = b.Relationship(2128, {GDFBuilder::Part(j)}, {ta.Run({TAField::Name("4G", "Augsburg")})});
    Open();
    RelationshipProxyFDTA p;
    Go(p, destination);
    ASSERT_TRUE(p.Load());
    ASSERT_EQ(p.m_destinationInfos.GetSize(), 1);
    EXPECT_EQ(p.m_destinationInfos[0].m_value4J.m_value, 1);
    // Names of one step may repeat: the later one stays.
    EXPECT_STREQ(p.m_destinationInfos[0].m_name4G.GetText(), "Wels");
    EXPECT_STREQ(p.m_destinationInfos[0].m_name4E.GetText(), "Exit");
    EXPECT_EQ(p.m_destinationInfos[0].m_value6K.m_value, 3);
    // "6K" closed the destination; the next "4G" belongs to no destination.
    EXPECT_EQ(Texts(p.m_names4G), (std::vector<std::string>{"Wien"}));
    EXPECT_EQ(p.m_names4E.GetSize(), 0);
    ASSERT_EQ(p.GetAttributeStack().GetSize(), 1);
    EXPECT_EQ(p.GetOfficialNames().GetSize(), 0);
    EXPECT_EQ(p.GetRouteNumbers().GetSize(), 0);

    Go(p, connecting);
    ASSERT_TRUE(p.Load());
    // The destination closes with "4G" (which closed its route number info), so the last "6K"
    // starts a second connecting info.
    ASSERT_EQ(p.m_routeNumberConnectingInfos.GetSize(), 2);
    ASSERT_EQ(p.m_routeNumberConnectingInfos[1].m_values.GetSize(), 1);
    EXPECT_EQ(p.m_routeNumberConnectingInfos[1].m_values[0].m_value, 9);
    const CompositeRouteNumberConnectingInfoFDTA& info = p.m_routeNumberConnectingInfos[0];
    EXPECT_EQ(info.m_routeNumberInfo.m_routeNumberType.m_value, 2);
    ASSERT_EQ(info.m_values.GetSize(), 4);
    // The values keep their stored order 3, 4, 1, 2 and are not sorted, so the last one is 2.
    EXPECT_EQ(info.m_values[3].m_value, 2);
    // Its "RN" is kept on the stack (the text is not a number: value 0).
    ASSERT_EQ(p.GetAttributeStack().GetSize(), 1);
    EXPECT_EQ(p.GetAttributeStack()[0].m_attribute.m_index, 39);
    ASSERT_EQ(p.m_destinationInfos.GetSize(), 1);
    const CompositeDestinationInfoFDTA& to = p.m_destinationInfos[0];
    GDFName route = to.m_routeNumberInfo.m_routeNumber;
    EXPECT_STREQ(route.GetText(), "E52");
    EXPECT_EQ(to.m_routeNumberInfo.m_routeNumberType.m_value, 1);
    GDFName ulm = to.m_name4G;
    EXPECT_STREQ(ulm.GetText(), "Ulm");
    // The destination was already closed when "6K" 9 came, so that value must not turn up here.
    EXPECT_FALSE(to.m_value6K.IsValid());
    EXPECT_EQ(p.m_names4G.GetSize(), 0);

    // Without a "4J" before it, "4G" opens no destination and lands in the loose names. The empty
    // lists also show that the previous record is gone.
    Go(p, plain);
    ASSERT_TRUE(p.Load());
    EXPECT_EQ(Texts(p.m_names4G), (std::vector<std::string>{"Augsburg"}));
    EXPECT_EQ(p.m_destinationInfos.GetSize(), 0);
    EXPECT_EQ(p.m_routeNumberConnectingInfos.GetSize(), 0);
    EXPECT_EQ(p.GetAttributeStack().GetSize(), 0);
    // Counts cannot be negative, so a sum of zero means that none of the three reports was raised
    // for any of the three records.
    EXPECT_EQ(Reports(kRelationship, 82) + Reports(kRelationship, 90) + Reports(kRelationship, 97), 0);
}

TEST_F(RelationshipProxyTest, TwoExitNamesInStoredOrder)
{
    auto j = b.Point(4120, {b.Node(0, 0)});
    // The names sit in two separate runs. Outside a destination "4E" names add up instead of
    // replacing each other, in the order of the runs.
    auto exits = b.Relationship(2128, {GDFBuilder::Part(j)},
                                {ta.Run({TAField::Name("4E", "Nord")}), ta.Run({TAField::Name("4E", "Sued")})});
    Open();
    RelationshipProxyFDTA p;
    Go(p, exits);
    ASSERT_TRUE(p.Load());
    EXPECT_EQ(Texts(p.m_names4E), (std::vector<std::string>{"Nord", "Sued"}));
}

TEST(FeatureProxyFactoryFDTA, CreatesTheTeleAtlasProxies)
{
    FeatureProxyFactoryFDTA factory;
    // The calls go through the base class, as for a caller that does not know the flavour. A
    // dynamic_cast gives null for a wrong type, so the checks below prove the concrete class.
    FeatureProxyFactory& f = factory;
    std::unique_ptr<AreaFeatureProxy> area(f.CreateAreaFeatureProxy());
    std::unique_ptr<ComplexFeatureProxy> complex(f.CreateComplexFeatureProxy());
    std::unique_ptr<PointFeatureProxy> point(f.CreatePointFeatureProxy());
    std::unique_ptr<RelationshipProxy> relationship(f.CreateRelationshipProxy());
    EXPECT_NE(dynamic_cast<AreaFeatureProxyFDTA*>(area.get()), nullptr);
    EXPECT_NE(dynamic_cast<ComplexFeatureProxyFDTA*>(complex.get()), nullptr);
    EXPECT_NE(dynamic_cast<PointFeatureProxyFDTA*>(point.get()), nullptr);
    EXPECT_NE(dynamic_cast<RelationshipProxyFDTA*>(relationship.get()), nullptr);
    // Each call gives a proxy of its own.
    std::unique_ptr<AreaFeatureProxy> second(f.CreateAreaFeatureProxy());
    // Both objects are alive at this point, so different addresses prove that they are different
    // objects.
    EXPECT_NE(second.get(), area.get());
}

} // namespace
