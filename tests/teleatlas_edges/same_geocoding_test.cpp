// Same geocoding of TeleAtlas road elements read through the TeleAtlas line proxy: names from
// their "ON" fields, order-8 areas from their relationships 1001.
#include "DbAccess/DbAccessFDTA/LineFeatureProxyFDTA.h"
#include "Import/GeocodingFI/RoadElemGeocodingInfoFI.h"
#include "tests/teleatlas_proxies/TeleAtlasFixture.h"

namespace {

// Checks that two road elements count as geocoded alike exactly when the case table says so. Road
// builds each element in the fixture's builder while the table is initialised, Open then makes the
// data readable, and two line proxies are moved to each pair in turn. The whole table must
// therefore exist before Open runs.
class SameGeocodingTest : public TeleAtlasFixture {
protected:
    // A road element with the official name (none when empty), related to the order-8 areas.
    dbReference<DbLineFeature> Road(const std::string& name, const std::vector<dbReference<DbAreaFeature>>& areas)
    {
        // Roads never share a node: the first spans x 0 to 100, the next 1000 to 1100, so only
        // names and areas can make a pair differ.
        auto n1 = b.Node(x, 0), n2 = b.Node(x + 100, 0);
        x += 1000;
        std::vector<dbReference<DbSegmentedAttribute>> attributes;
        // A nameless road gets no "ON" attribute at all, rather than one with empty text.
        if (!name.empty())
            attributes.push_back(ta.Run({TAField::Name("ON", name, "GER")}));
        auto line = b.Line(4110, {{b.Edge(n1, n2), 0}}, b.Point(4120, {n1}), b.Point(4120, {n2}), attributes);
        b.EditLine(line).m_isoCountryCode = "DEU";
        // One relationship per area, added in the order given, which is how the case with both
        // areas swapped gets its different order.
        for (const auto& area : areas)
            b.Relationship(1001, {GDFBuilder::Part(line), GDFBuilder::Part(area)});
        return line;
    }
    int32_t x = 0;
};

TEST_F(SameGeocodingTest, NamesAndOrder8AreasOfTwoRoadElements)
{
    auto muenchen = b.Area(1119, {ta.NextFace()}, {ta.Code("9162000")});
    auto freising = b.Area(1119, {ta.NextFace()}, {ta.Code("9178124")});
    const struct {
        const char* what;
        dbReference<DbLineFeature> a, b;
        bool same;
    } cases[] = {
        {"one name, one area", Road("Hauptstrasse", {muenchen}), Road("Hauptstrasse", {muenchen}), true},
        {"one name, other areas", Road("Hauptstrasse", {muenchen}), Road("Hauptstrasse", {freising}), false},
        {"one name, both areas in other orders", Road("Hauptstrasse", {muenchen, freising}),
         Road("Hauptstrasse", {freising, muenchen}), true},
        {"other names", Road("Hauptstrasse", {muenchen}), Road("Ringstrasse", {muenchen}), false},
        {"junction words", Road("Autobahnkreuz Nord", {muenchen}), Road("AK Nord", {muenchen}), true},
        {"nameless in other areas", Road("", {muenchen}), Road("", {freising}), true},
        {"nameless and named", Road("", {muenchen}), Road("Hauptstrasse", {muenchen}), false},
    };
    Open();
    // Both proxies are reused for every case, so data left over from an earlier road would show up
    // as a wrong answer.
    LineFeatureProxyFDTA a, other;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Go(a, c.a);
        Go(other, c.b);
        EXPECT_EQ(RoadElemGeocodingInfoFI::IsSameGeocoding(a, other), c.same);
        // Asked again with the sides swapped, because the answer must not depend on which element
        // comes first.
        EXPECT_EQ(RoadElemGeocodingInfoFI::IsSameGeocoding(other, a), c.same);
    }
    EXPECT_EQ(AllReports(), 0);
}

} // namespace
