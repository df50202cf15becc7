// One process reads a TeleAtlas and then a Navteq GDF database through the proxies its handler
// factories hand out: each flavour answers by its own rules, and nothing of the first run leaks
// into the second.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDNT/LineFeatureProxyFDNT.h"
#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "DbAccess/DbAccessFDTA/ComplexFeatureProxyFDTA.h"
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"
#include "Tailor/AssertionHandler.h"
#include "tests/gdf_builder/NavteqLayer.h"
#include "tests/gdf_builder/TeleAtlasLayer.h"

namespace {

// The GDF database of one builder, open read-only for the length of the object.
class OpenGdf {
public:
    // Writes the file first, then opens it, then binds the record classes to the opened database.
    // A failed opening only shows in IsOpen(), so a test has to ask before it reads.
    OpenGdf(const GDFBuilder& builder, const std::string& name) : m_path(::testing::TempDir() + name)
    {
        builder.WriteFile(m_path);
        m_open = ProDatabase::GDF().open(m_path, dbReadOnly);
        ProDatabase::GDF().BindRecordClasses();
    }
    ~OpenGdf()
    {
        // Both flavours use the one ProDatabase::GDF(), so it must be closed before the next
        // object opens its own file; the file is removed even when opening failed.
        if (m_open)
            ProDatabase::GDF().close();
        std::remove(m_path.c_str());
    }
    bool IsOpen() const { return m_open; }

private:
    std::string m_path;
    bool m_open = false;
};

// The handler factory's proxies of one kind, as the handlers get them.
template <class Proxy, class Factory, class Create> std::unique_ptr<Proxy> Made(Factory& factory, Create create)
{
    // The cast checks that the factory hands out the proxy of its own flavour; a wrong type fails
    // the expectation and returns an empty pointer. The caller owns the result.
    auto* made = dynamic_cast<Proxy*>((factory.GetFeatureProxyFactory()->*create)());
    EXPECT_NE(made, nullptr);
    return std::unique_ptr<Proxy>(made);
}

template <class Proxy, class Ref> std::string Hierarchy(Proxy& proxy, const Ref& ref)
{
    // One proxy serves several areas in turn, so what it holds from the previous one is dropped
    // before the cursor moves.
    proxy.ResetCache();
    EXPECT_NE(proxy.m_cursor.at(ref), nullptr);
    OfficialCodeHierarchy h;
    proxy.GetOfficialCodeHierarchy(h);
    return h.ToStdString();
}

template <class Proxy, class Ref> std::string MarkedCode(Proxy& proxy, const Ref& ref)
{
    proxy.ResetCache();
    EXPECT_NE(proxy.m_cursor.at(ref), nullptr);
    GDFName code;
    // The argument true asks for the marked form. Navteq answers with the code minus 2147483648,
    // so 9162000 becomes -2138321648.
    proxy.GetOfficialCode(true, code);
    return code.GetText();
}

TEST(TwoFlavours, TeleAtlasThenNavteqProxiesInOneProcess)
{
    // Reports are to be counted and not to end the process. The counter may already have a value,
    // hence the comparison with its start at the end.
    SetAssertionAbort(false);
    const uint64_t reportsBefore = AssertionFailureCount();
    {
        // The block ends the first run completely: the proxies and the factory, declared after the
        // database object, go before it closes the database.
        GDFBuilder b(GDFBuilder::TeleAtlas);
        TeleAtlasLayer ta(b);
        const TeleAtlasLayer::German g = ta.MakeGerman();
        OpenGdf db(b, "qvf_two_flavours_ta.dbs");
        ASSERT_TRUE(db.IsOpen());
        HandlerFactoryFDTA factory;
        auto area = Made<AreaFeatureProxyFDTA>(factory, &FeatureProxyFactory::CreateAreaFeatureProxy);
        auto complex = Made<ComplexFeatureProxyFDTA>(factory, &FeatureProxyFactory::CreateComplexFeatureProxy);
        EXPECT_EQ(Hierarchy(*area, g.builtUp), "276;09;9162000;9162000001");
        // TeleAtlas codes have no marked form.
        EXPECT_EQ(MarkedCode(*area, g.muenchen), "9162000");
        complex->ResetCache();
        ASSERT_NE(complex->m_cursor.at(g.country), nullptr);
        GDFName unit;
        EXPECT_TRUE(complex->GetUnitOfMeasurement(unit));
        EXPECT_EQ(std::string(unit.GetText()), "KPH");
    }
    {
        GDFBuilder b(GDFBuilder::Navteq);
        NavteqLayer nt(b);
        const NavteqLayer::German g = nt.MakeGerman();
        auto road = nt.Road("DEU", {g.schwabing, g.muenchenStadt, g.muenchen, g.district80801},
                            {nt.RouteNumber("A9", 2)});
        // Set before OpenGdf writes the file; this value is what makes the road a motorway below.
        b.EditLine(road).m_generalAttributes.m_formOfWay = 1;
        OpenGdf db(b, "qvf_two_flavours_nt.dbs");
        ASSERT_TRUE(db.IsOpen());
        HandlerFactoryFDNT factory;
        auto area = Made<AreaFeatureProxyFDNT>(factory, &FeatureProxyFactory::CreateAreaFeatureProxy);
        auto line = Made<LineFeatureProxyFDNT>(factory, &FeatureProxyFactory::CreateLineFeatureProxy);
        EXPECT_EQ(Hierarchy(*area, g.muenchenStadt), "276;09;9162000;9162000001");
        // The named area has the marked code -2147483643, made from 5, and it follows directly on
        // "09", without the codes of the order-8 and built-up areas.
        EXPECT_EQ(Hierarchy(*area, g.schwabing), "276;09;" + std::to_string(5LL - 2147483648LL));
        EXPECT_EQ(MarkedCode(*area, g.muenchen), std::to_string(9162000LL - 2147483648LL));
        line->ResetCache();
        ASSERT_NE(line->m_cursor.at(road), nullptr);
        EXPECT_TRUE(line->IsMotorway());
        EXPECT_EQ(line->GetDrawingCategory(), 0u);
        ASSERT_EQ(line->GetRouteNumbers().GetSize(), 1);
        EXPECT_EQ(line->GetRouteNumbers()[0].m_type, 2);
        VyArray<SmallestUnitPathFIPtr> paths;
        // Starts at 7 so that the check can tell an untouched value from one overwritten with 0.
        uint32_t northAmerican = 7;
        line->GetSmallestUnitPaths(paths, northAmerican);
        EXPECT_EQ(northAmerican, 7u);
        ASSERT_EQ(paths.GetSize(), 1);
        OfficialCodeHierarchy h;
        paths[0]->GetOfficialCodeHierarchy(h);
        // Reached through the road's path, the same named area comes with all five codes, where
        // the area alone gave three.
        EXPECT_EQ(h.ToStdString(), "276;09;9162000;9162000001;" + std::to_string(5LL - 2147483648LL));
    }
    // Neither run may have reported anything.
    EXPECT_EQ(AssertionFailureCount(), reportsBefore);
}

} // namespace
