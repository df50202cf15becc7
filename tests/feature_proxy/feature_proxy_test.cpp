// The contract of the proxy template on a written GDF database, through a small line proxy that
// decodes "ON" and "AN" name fields and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DbAccess/DbGeneral/FeatureProxy.h"
#include "Tailor/AssertionHandler.h"
#include "tests/common/NamesOnlyLineProxy.h"
#include "tests/gdf_builder/GDFBuilder.h"

namespace {

// Asking for a text makes the name load it, so a test about lazy loading has to check IsLoaded
// before it calls this.
std::vector<std::string> Texts(VyArrayExtL<GDFName>& names)
{
    std::vector<std::string> out;
    for (GDFName& n : names)
        out.emplace_back(n.GetText());
    return out;
}

// Writes a database of three lines for each test, in a file named after the test, and opens it
// read-only through ProDatabase::GDF(), where the proxies select from it.
class FeatureProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = ::testing::TempDir() + "qvf_proxy_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".dbs";
        std::remove(path.c_str());

        GDFBuilder b(GDFBuilder::TeleAtlas);
        b.Section(7, 3); // combined ids above 2^32
        auto n1 = b.Node(0, 0), n2 = b.Node(1000, 0), n3 = b.Node(2000, 0), n4 = b.Node(3000, 0);
        // The proxy has to gather official names across two attributes and pass over the FC field;
        // the order main, second gives the order of the names expected below.
        auto main = b.Attribute({GDFBuilder::NameField("ON", b.Name("Hauptstrasse", "GER")),
                                 GDFBuilder::NameField("AN", b.Name("B 27", "GER")), GDFBuilder::IntField("FC", 3)});
        auto second = b.Attribute({GDFBuilder::NameField("ON", b.Name("Alte Strasse", "GER"))});
        first = b.Line(4110, {{b.Edge(n1, n2), 0}}, {}, {}, {main, second});
        station = b.Line(4110, {{b.Edge(n2, n3), 0}}, {}, {},
                         {b.Attribute({GDFBuilder::NameField("ON", b.Name("Bahnhofstrasse", "GER"))})});
        // Has an attribute but no name field, so decoding runs and finds nothing.
        nameless = b.Line(4110, {{b.Edge(n3, n4), 0}}, {}, {}, {b.Attribute({GDFBuilder::IntField("FC", 5)})});
        firstId = b.EditLine(first).m_combinedLineFeatureId;
        b.WriteFile(path);
        ASSERT_TRUE(ProDatabase::GDF().open(path, dbReadOnly));
        ProDatabase::GDF().BindRecordClasses();
        // The last test provokes assertion failures on purpose and counts them, so they must not
        // end the process.
        SetAssertionAbort(false);
    }
    void TearDown() override
    {
        // Closed before the removal, since some platforms refuse to delete an open file.
        ProDatabase::GDF().close();
        std::remove(path.c_str());
    }

    std::string path;
    dbReference<DbLineFeature> first, station, nameless;
    int64_t firstId = 0;
};

TEST_F(FeatureProxyTest, SelectByA64BitIdentifier)
{
    // An identifier that fits 32 bits would not show whether the query keeps the upper half.
    ASSERT_GT(firstId, int64_t(1) << 32);
    NamesOnlyLineProxy proxy;
    EXPECT_EQ(proxy.Select(dbQuery("m_combinedLineFeatureId=", firstId)), 1);
    ASSERT_NE(proxy.m_cursor.get(), nullptr);
    EXPECT_EQ(proxy.m_cursor.currentId(), first.getOid());
    EXPECT_EQ(Texts(proxy.GetOfficialNames()), (std::vector<std::string>{"Hauptstrasse", "Alte Strasse"}));
    EXPECT_EQ(Texts(proxy.GetAlternateNames()), (std::vector<std::string>{"B 27"}));
    EXPECT_STREQ(proxy.GetOfficialNames()[0].GetLanguageCode(), "GER");
    // An identifier that differs only above bit 31 selects nothing.
    EXPECT_EQ(proxy.Select(dbQuery("m_combinedLineFeatureId=", firstId & 0xFFFFFFFF)), 0);
}

TEST_F(FeatureProxyTest, TwoGettersDecodeOnce)
{
    NamesOnlyLineProxy proxy;
    ASSERT_EQ(proxy.Select(dbQuery("m_combinedLineFeatureId=", firstId)), 1);
    // Selecting decodes nothing; the first getter does.
    EXPECT_EQ(proxy.decodes, 0);
    proxy.GetOfficialNames();
    // A name's text is read from the database when it is first asked for.
    EXPECT_FALSE(proxy.GetAlternateNames()[0].IsLoaded());
    VyArray<VyString> texts;
    proxy.GetAllNames(texts);
    EXPECT_EQ(proxy.decodes, 1);
    ASSERT_EQ(texts.GetSize(), 3);
    EXPECT_STREQ(texts[0].c_str(), "Hauptstrasse");
    EXPECT_STREQ(texts[1].c_str(), "Alte Strasse");
    EXPECT_STREQ(texts[2].c_str(), "B 27");
    // This is the same cached name as before, now loaded, so GetAllNames read the texts through
    // the cache and not through copies.
    EXPECT_TRUE(proxy.GetAlternateNames()[0].IsLoaded());
}

TEST_F(FeatureProxyTest, ResetCacheMovesToTheNextRecord)
{
    NamesOnlyLineProxy proxy;
    ASSERT_NE(proxy.SelectAt(first), nullptr);
    VyArrayExtL<GDFName>& official = proxy.GetOfficialNames();
    EXPECT_EQ(official.GetSize(), 2);

    proxy.ResetCache();
    // Moves the bare cursor, which leaves the proxy's cache alone; the ResetCache before it is
    // what makes the next getter decode again.
    ASSERT_NE(proxy.m_cursor.at(station), nullptr);
    // The array handed out for the first record is refilled for the second.
    EXPECT_EQ(&proxy.GetOfficialNames(), &official);
    EXPECT_EQ(Texts(official), (std::vector<std::string>{"Bahnhofstrasse"}));
    EXPECT_EQ(proxy.GetAlternateNames().GetSize(), 0);
    EXPECT_EQ(proxy.decodes, 2);

    // Without ResetCache the previous record's answers stay.
    ASSERT_NE(proxy.m_cursor.at(first), nullptr);
    EXPECT_EQ(Texts(proxy.GetOfficialNames()), (std::vector<std::string>{"Bahnhofstrasse"}));
    EXPECT_EQ(proxy.decodes, 2);
}

TEST_F(FeatureProxyTest, LineWithoutNamesGivesEmptyArrays)
{
    NamesOnlyLineProxy proxy;
    ASSERT_NE(proxy.SelectAt(nameless), nullptr);
    EXPECT_EQ(proxy.GetOfficialNames().GetSize(), 0);
    EXPECT_EQ(proxy.GetAlternateNames().GetSize(), 0);
    VyArray<VyString> texts;
    // An entry already there shows that GetAllNames leaves the caller's entries in place.
    texts.Add(VyString("before"));
    proxy.GetAllNames(texts);
    EXPECT_EQ(texts.GetSize(), 1);
    // An empty result is cached like any other: three calls, one decode.
    EXPECT_EQ(proxy.decodes, 1);
}

TEST_F(FeatureProxyTest, GetterWithoutRecordIsReportedAndAnswersEmpty)
{
    NamesOnlyLineProxy proxy;
    ASSERT_NE(proxy.SelectAt(first), nullptr);
    EXPECT_EQ(proxy.GetOfficialNames().GetSize(), 2);

    // The cursor moved to nothing without ResetCache: nothing of the old record answers.
    EXPECT_EQ(proxy.m_cursor.select(dbQuery("m_combinedLineFeatureId=", int64_t(1))), 0);
    // The counter may already stand above zero, so the test compares against its value here; each
    // getter called without a record adds one.
    const uint64_t before = AssertionFailureCount();
    EXPECT_EQ(proxy.GetOfficialNames().GetSize(), 0);
    EXPECT_EQ(AssertionFailureCount(), before + 1);
    // The text carries the line of the assertion inside FeatureProxy, so moving that line means
    // changing this expectation.
    EXPECT_EQ(LastAssertionText(), "Assertion failed in 'FeatureProxy' line 105");
    VyArray<VyString> texts;
    proxy.GetAllNames(texts);
    EXPECT_EQ(texts.GetSize(), 0);
    EXPECT_EQ(AssertionFailureCount(), before + 2);
    // The one decode is that of the first record; a getter without a record stops before decoding.
    EXPECT_EQ(proxy.decodes, 1);
    EXPECT_FALSE(proxy.IsLoaded());

    // No record has this id. SelectAt only answers null, so the third failure counted below is the
    // getter's.
    EXPECT_EQ(proxy.SelectAt(dbReference<DbLineFeature>(9999)), nullptr);
    EXPECT_EQ(proxy.GetAlternateNames().GetSize(), 0);
    EXPECT_EQ(AssertionFailureCount(), before + 3);
}

} // namespace
