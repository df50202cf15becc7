/*
 * Runs CSyncClass against the fake service and checks it from outside: by the exact requests it
 * sends, the files it leaves, the user interface events and the log. The full path is login,
 * category list, table list, ticks and download, and the first test walks it in that order. Later
 * tests take one stage each, either by breaking a single answer or by filling the selection
 * directly with AddOrUpdateTable. Tests that need the network check `started` first; those that
 * only work on strings or on the selection do not.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ServiceFixture.h"

namespace {

using Strings = std::vector<std::string>;

const char kUser[] = "max";

// The service of the main provider with two tables in "Blitzer".
void ServeTwoTables(ServiceFixture& f)
{
    // The keys are the exact request targets, query order and escaping included: a client that
    // builds a query differently gets 404. %5C is an escaped backslash and %20 a space.
    f.Set("/svc/read.cats.php4?u=max", Framed("Blitzer;Mobile Blitzer;"));
    f.Set("/svc/read.tables.fname_v2.php4?cat=Blitzer", Framed("Fest A;Fest B#0"));
    f.Set("/svc/bmp%5CFest%20A.bmp", BitmapFile(22, 22));
    f.Set("/svc/bmp%5CFest%20B.bmp", BitmapFile(22, 22));
    f.Set("/svc/png%5CFest%20A.png", "png A");
    f.Set("/svc/png%5CFest%20B.png", "png B");
    f.Set("/svc/maintaining.php4", Framed("0"));
    const std::string account = std::string("&s=") + kDigest + "&id=max&ver=10100";
    // Fest A has two rows and Fest B one, so a full download totals 3. The semicolon in "Blitzer
    // A;B" and the CR LF after "Drei" test the clean-up of names and line ends.
    f.Set("/svc/read.tables.poi.php4?table=Fest%20A" + account, Framed("8.5|49.1|Blitzer A;B\n9|50|Zwei\n"));
    f.Set("/svc/read.tables.poi.php4?table=Fest%20B" + account, Framed("7.25|48.5|Drei\r\n"));
    f.Set("/svc/read.table.timestamp.php4?table=Fest%20A" + account, Framed("20061201"));
    f.Set("/svc/read.table.timestamp.php4?table=Fest%20B" + account, Framed("20061202"));
    f.Set("/svc/track_sync_end.php4?username=max", Framed("ok"));
}

TEST(PoiServiceClient, LoginCategoriesTablesAndDownloadInTheirRequestOrder)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    ServeTwoTables(f);
    CSyncClass client(f.Config());
    EXPECT_TRUE(client.Login(kUser, kPassword, "poi.example"));
    EXPECT_TRUE(client.DigestEquals(kDigest));
    // Login only stores the account and its digest; the first request comes with the category
    // list.
    EXPECT_TRUE(f.Targets().empty()); // login sends nothing

    RecordingListView view;
    EXPECT_EQ(client.LoadCategories(view), "Blitzer");
    EXPECT_EQ(view.categories, (Strings{"Blitzer", "Mobile Blitzer"}));
    EXPECT_EQ(view.selectedCategory, 0);
    client.FillTableList(view, "Blitzer");
    ASSERT_EQ(view.tables.size(), 2u);
    EXPECT_EQ(view.tables[0].text, "Fest A");
    EXPECT_EQ(view.tables[1].text, "Fest B");
    // The images are numbered in the order in which the icons were loaded. No icon is on disk yet,
    // so both are fetched although the list ends in "#0".
    EXPECT_EQ(view.tables[0].image, 0);
    EXPECT_EQ(view.tables[1].image, 1);
    EXPECT_EQ(view.images.size(), 2u);
    // One wait window for the category list and one for the table list, with the same text.
    EXPECT_EQ(f.ui.Texts("wait-open"),
              (Strings{"Bitte warten...\nLade Informationen...", "Bitte warten...\nLade Informationen..."}));
    // Each request to the provider has its own lookup before it, even when the provider has not
    // changed. Code that kept the looked-up address would shorten this list.
    const Strings listTargets = {
        "lookup", "/svc/read.cats.php4?u=max", "lookup", "/svc/read.tables.fname_v2.php4?cat=Blitzer",
        "lookup", "/svc/bmp%5CFest%20A.bmp",   "lookup", "/svc/bmp%5CFest%20B.bmp",
    };
    EXPECT_EQ(f.Targets(), listTargets);
    const std::vector<FakeRequest> reqs = f.server.Requests();
    // The lookup sends the digest as id and leaves out the user name. Targets() hides this query,
    // so it is checked on the raw request.
    EXPECT_EQ(reqs[0].target, std::string("/reqprov.php?prov=poi.example&id=") + kDigest + "&r=123&ver=10100");

    view.tables[0].ticked = true;
    view.tables[1].ticked = true;
    // StoreTicks turns the ticked rows into selection entries. The host comes from the login and
    // the folder from the configured program folder, so neither is passed in.
    client.StoreTicks("Blitzer", view);
    ASSERT_EQ(client.Count(), 2);
    EXPECT_EQ(client.Selection()[0].m_name, "Fest A");
    EXPECT_EQ(client.Selection()[0].m_host, "poi.example");
    EXPECT_EQ(client.Selection()[0].m_category, "Blitzer");
    EXPECT_EQ(client.Selection()[0].m_marker, "\xFF");
    EXPECT_EQ(client.Selection()[0].m_folder, f.program.string() + "/pois/");

    // Drops the list requests, so that the next comparison holds only those of the download.
    f.server.ClearRequests();
    Strings names, types;
    // The result is the number of rows written, not the number of tables: 2 of Fest A and 1 of
    // Fest B.
    EXPECT_EQ(client.Download(CSyncClass::kVestrelV6, &names, &types), 3);
    const std::string account = std::string("&s=") + kDigest + "&id=max&ver=10100";
    // Maintenance is asked again for every table, and the icon comes after data and timestamp. The
    // closing track_sync_end request is sent once, after the last table.
    const Strings downloadTargets = {
        "lookup", "/svc/maintaining.php4",
        "lookup", "/svc/read.tables.poi.php4?table=Fest%20A" + account,
        "lookup", "/svc/read.table.timestamp.php4?table=Fest%20A" + account,
        "lookup", "/svc/png%5CFest%20A.png",
        "lookup", "/svc/maintaining.php4",
        "lookup", "/svc/read.tables.poi.php4?table=Fest%20B" + account,
        "lookup", "/svc/read.table.timestamp.php4?table=Fest%20B" + account,
        "lookup", "/svc/png%5CFest%20B.png",
        "lookup", "/svc/track_sync_end.php4?username=max",
    };
    EXPECT_EQ(f.Targets(), downloadTargets);
    EXPECT_EQ(names, (Strings{"Fest A", "Fest B"}));
    // The type codes count up from 9000 in selection order: the first table gets 9000, the second
    // 9001. The same code stands in the second column of the rows.
    EXPECT_EQ(types, (Strings{"9000", "9001"}));
    // Each table overwrites the timestamp, so the one of the last table remains.
    EXPECT_EQ(client.LastTimestamp(), "20061202");
    // Fourteen columns. A row such as DEU;9000;"Zwei";;;;;9;50;;0;;; fills country, type, name,
    // longitude, latitude and the 0 of NationalImportance; the other eight stay empty but keep
    // their separators.
    const std::string header = "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
                               "NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n";
    EXPECT_EQ(ServiceFixture::Read(f.program / "pois" / "Fest A.csv"),
              header + "DEU;9000;\"Blitzer A B\";;;;;8.5;49.1;;0;;;\nDEU;9000;\"Zwei\";;;;;9;50;;0;;;\n");
    EXPECT_EQ(ServiceFixture::Read(f.program / "pois" / "Fest B.csv"),
              header + "DEU;9001;\"Drei\";;;;;7.25;48.5;;0;;;\n");
    EXPECT_EQ(ServiceFixture::Read(f.program / "pois" / "Fest A.png"), "png A");
    EXPECT_EQ(f.ui.Texts("progress-open"), (Strings{"2"}));
    EXPECT_EQ(f.ui.Texts("progress-text"), (Strings{"Lade\nFest A", "Lade\nFest B"}));
    EXPECT_EQ(f.ui.Texts("progress-pos"), (Strings{"1", "2"}));
    // The whole tree is compared, so a leftover temporary file would fail the test too. The list
    // caches and bitmaps lie under sync/, the downloaded tables and their own icons under pois/.
    EXPECT_EQ(f.Tree(), "program/\nprogram/pois/\nprogram/pois/Fest A.csv\nprogram/pois/Fest A.png\n"
                        "program/pois/Fest B.csv\nprogram/pois/Fest B.png\nprogram/sync/\nprogram/sync/icons/\n"
                        "program/sync/icons/Fest A.bmp\nprogram/sync/icons/Fest B.bmp\n"
                        "program/sync/s_categories_poi.example.set\nprogram/sync/s_files_poi.example_Blitzer.set\n");
    // The "#0" behind the last name is not written to the cache.
    EXPECT_EQ(ServiceFixture::Read(f.program / "sync" / "s_files_poi.example_Blitzer.set"), "Fest A;Fest B\r\n");
}

TEST(PoiServiceClient, FramedAnswers)
{
    struct Case {
        const char* name;
        std::string body;
        int status;
        bool ok;
        std::string payload;
    };
    // The marker has 13 characters, so an empty frame has 26. The length is checked on the raw
    // body: 6 blanks, one marker and 7 blanks make 26 and pass, and after trimming the single
    // marker counts as start and end at once. The bodies that lack a marker are longer than 25
    // characters, so that only the marker can be the reason for refusal.
    const Case cases[] = {
        {"the marker twice, nothing between (26 characters)", "TARVIXSYNFILETARVIXSYNFILE", 200, true, ""},
        {"the marker once after trimming, over 25 characters", "      TARVIXSYNFILE       ", 200, true, ""},
        {"25 characters are rejected before trimming", "TARVIXSYNFILETARVIXSYNFIL", 200, false, ""},
        {"white space around the frame", "\r\n  TARVIXSYNFILEa;bTARVIXSYNFILE \n", 200, true, "a;b"},
        {"no end marker", "TARVIXSYNFILEsome payload without end", 200, false, ""},
        {"no start marker", "some payload without startTARVIXSYNFILE", 200, false, ""},
        {"framed but 404", Framed("x"), 404, false, ""},
    };
    for (const Case& c : cases) {
        ServiceFixture f;
        ASSERT_TRUE(f.started);
        f.Set("/x", c.body, c.status);
        CSyncClass client(f.Config());
        // The old text shows that a failed call clears the output instead of leaving it as it was.
        std::string out = "stale";
        EXPECT_EQ(client.GetFramed(f.server.Base() + "/x", out, false, 1), c.ok) << c.name;
        EXPECT_EQ(out, c.payload) << c.name;
    }
}

TEST(PoiServiceClient, FailuresAreRetriedBypassingCaches)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    f.Set("/x", Framed("denied"), 401);
    CSyncClass client(f.Config());
    std::string out;
    // The last argument is the number of tries: 3 gives exactly three requests when each is
    // answered with 401. The tries after the first ask caches to stand aside, so that a stored
    // error is not returned again.
    EXPECT_FALSE(client.GetFramed(f.server.Base() + "/x", out, false, 3));
    const std::vector<FakeRequest> reqs = f.server.Requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_FALSE(reqs[0].HasHeader("Cache-Control: no-cache"));
    EXPECT_TRUE(reqs[1].HasHeader("Cache-Control: no-cache"));
    EXPECT_TRUE(reqs[2].HasHeader("Cache-Control: no-cache"));
    // Request sets the abort flag; then nothing more is sent.
    EXPECT_FALSE(client.Request(f.server.Base() + "/x", out, false, 1));
    EXPECT_TRUE(client.AbortFlag());
    EXPECT_FALSE(client.Request(f.server.Base() + "/x", out, false, 1));
    // Three tries of GetFramed and one Request make four. The failed GetFramed did not keep the
    // first Request from being sent; the second one stopped at the abort flag.
    EXPECT_EQ(f.server.Requests().size(), 4u);
}

TEST(PoiServiceClient, OfflineListsComeFromTheCaches)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    ServeTwoTables(f);
    {
        // This client only fills the caches. It is gone at the end of the block, so the offline
        // client can get the lists from nowhere but the disk.
        CSyncClass online(f.Config());
        online.Login(kUser, kPassword, "poi.example");
        RecordingListView view;
        online.LoadCategories(view);
        online.FillTableList(view, "Blitzer");
    }
    // Only the lookup fails. The provider scripts would still answer, but without the lookup the
    // client has no address for them.
    f.lookupFails = true;
    f.server.ClearRequests();
    CSyncClass offline(f.Config());
    offline.Login(kUser, kPassword, "poi.example");
    RecordingListView view;
    EXPECT_EQ(offline.LoadCategories(view), "Blitzer");
    // Giving up on the lookup sets the abort flag. The list is still filled, so a true flag does
    // not mean that LoadCategories returned nothing.
    EXPECT_TRUE(offline.AbortFlag());
    EXPECT_EQ(view.categories, (Strings{"Blitzer", "Mobile Blitzer"}));
    const size_t afterCategories = f.server.Requests().size();
    EXPECT_EQ(afterCategories, 5u); // the lookup, tried five times
    offline.FillTableList(view, "Blitzer");
    ASSERT_EQ(view.tables.size(), 2u);
    EXPECT_EQ(view.tables[1].text, "Fest B");
    EXPECT_EQ(view.images.size(), 2u); // icons on disk
    // With the flag set, the table list goes straight to its cache file and does not try the
    // lookup five more times.
    EXPECT_EQ(f.server.Requests().size(), afterCategories);
    // A category without a cache lists nothing.
    offline.FillTableList(view, "Mobile Blitzer");
    // The two rows of the earlier list have to go: the view is emptied even when there is nothing
    // to put in.
    EXPECT_TRUE(view.tables.empty());
}

TEST(PoiServiceClient, HostsAndCategoriesWithoutCache)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    CSyncClass client(f.Config());
    // Host and category become parts of a file name. Path separators, the colon of a port and list
    // or quote characters therefore rule out a cache, whichever of the two holds them.
    const std::pair<std::string, std::string> none[] = {
        {"127.0.0.1:8080", "Blitzer"}, {"poi.example", "a/b"},  {"poi.example", "a\\b"}, {"poi.example", "a;b"},
        {"poi.example", "a,b"},        {"poi.example", "a\"b"}, {"po/i", "Blitzer"},
    };
    for (const auto& [host, category] : none) {
        client.WriteFileNamesCache(host, category, "x;y");
        EXPECT_EQ(client.ReadFileNamesCache(host, category), "") << host << " " << category;
    }
    for (const char* host : {"127.0.0.1:8080", "po/i", "a\"b", "x,y"}) {
        client.WriteCategoriesCache(host, "x;y");
        EXPECT_EQ(client.ReadCategoriesCache(host), "") << host;
    }
    // Reading "" back would also fit a file written under an unexpected name. The tree shows that
    // nothing was written, not even the sync folder.
    EXPECT_EQ(f.Tree(), "program/\n");
    client.WriteCategoriesCache("poi.example", "x;y");
    EXPECT_EQ(client.ReadCategoriesCache("poi.example"), "x;y");
    // '*' becomes '-' in the file name.
    client.WriteFileNamesCache("poi.example", "Blitzer*neu", "T1;T2");
    EXPECT_EQ(client.ReadFileNamesCache("poi.example", "Blitzer*neu"), "T1;T2");
    EXPECT_TRUE(fs::exists(f.program / "sync" / "s_files_poi.example_Blitzer-neu.set"));
}

TEST(PoiServiceClient, IconRefreshMarks)
{
    struct Case {
        const char* tail;
        size_t iconRequests;
    };
    // The mark stands once, behind the last name, and applies to the whole list: "#1" fetches both
    // icons again although they are on disk. "#0" and a missing mark keep the files.
    const Case cases[] = {{"#1", 2}, {"#0", 0}, {"", 0}};
    for (const Case& c : cases) {
        ServiceFixture f;
        ASSERT_TRUE(f.started);
        f.Set("/svc/read.tables.fname_v2.php4?cat=K", Framed(std::string("A;B") + c.tail));
        f.Set("/svc/bmp%5CA.bmp", BitmapFile(22, 22));
        f.Set("/svc/bmp%5CB.bmp", BitmapFile(22, 22));
        // The icons have to be on disk before the list is filled, or they would be fetched
        // whatever the mark says. An ofstream does not create folders, so the folder comes first.
        fs::create_directories(f.program / "sync" / "icons");
        std::ofstream(f.program / "sync" / "icons" / "A.bmp", std::ios::binary) << BitmapFile(22, 22);
        std::ofstream(f.program / "sync" / "icons" / "B.bmp", std::ios::binary) << BitmapFile(22, 22);
        CSyncClass client(f.Config());
        client.Login(kUser, kPassword, "poi.example");
        RecordingListView view;
        client.FillTableList(view, "K");
        ASSERT_EQ(view.tables.size(), 2u) << c.tail;
        size_t icons = 0;
        for (const std::string& t : f.Targets())
            icons += t.find("/svc/bmp") == 0 ? 1 : 0;
        EXPECT_EQ(icons, c.iconRequests) << c.tail;
        // The cache gets the bare names for each mark, so a refresh is not ordered again when the
        // list is later read offline.
        EXPECT_EQ(ServiceFixture::Read(f.program / "sync" / ("s_files_poi.example_K.set")), "A;B\r\n") << c.tail;
    }
}

TEST(PoiServiceClient, IconsThatFailStopTheIconLoadingOfTheList)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    // The four icons take different ways: A is added, B loads but is not added, C answers 404 and
    // D must not be asked for.
    f.Set("/svc/read.tables.fname_v2.php4?cat=K", Framed("A;B;C;D"));
    f.Set("/svc/bmp%5CA.bmp", BitmapFile(22, 22));
    f.Set("/svc/bmp%5CB.bmp", BitmapFile(16, 16)); // loads, but too small for the list
    // C is missing: the loading stops; D is not fetched.
    f.Set("/svc/bmp%5CD.bmp", BitmapFile(22, 22));
    CSyncClass client(f.Config());
    client.Login(kUser, kPassword, "poi.example");
    RecordingListView view;
    client.FillTableList(view, "K");
    ASSERT_EQ(view.tables.size(), 4u);
    EXPECT_EQ(view.tables[0].image, 0);
    EXPECT_EQ(view.tables[1].image, 0); // too small
    EXPECT_EQ(view.tables[2].image, 0); // the last loaded (small) image again
    EXPECT_EQ(view.tables[3].image, 0);
    // Image 0 is the picture of A and also what the other rows fall back to, so the indexes alone
    // prove little. The count shows that only A was added.
    EXPECT_EQ(view.images.size(), 1u);
    for (const std::string& t : f.Targets())
        EXPECT_NE(t, "/svc/bmp%5CD.bmp");
    // A failed icon must leave no file, or the next list would find it on disk and not fetch it
    // again.
    EXPECT_FALSE(fs::exists(f.program / "sync" / "icons" / "C.bmp"));
}

TEST(PoiServiceClient, DigestOfTheWindows1252PasswordCutAt199)
{
    struct Case {
        std::string password;
        const char* digest;
    };
    // The digest has to match one computed elsewhere from the same bytes. A password typed as
    // UTF-8 is therefore converted before hashing: the two bytes C3 A4 become the single byte E4.
    // Of the 250 letters only the first 199 are hashed.
    const Case cases[] = {
        {"geheim", "e8636ea013e682faf61f56ce1cb1ab5c"},
        {"p\xC3\xA4sswort", "d2feeb85d0eddfa18121547111b1400a"}, // UTF-8 in, Windows-1252 hashed
        {std::string(250, 'a'), "6a514de2bf1926129b08f9234cd0115e"},
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
    };
    ServiceFixture f;
    for (const Case& c : cases) {
        CSyncClass client(f.Config());
        client.Login(kUser, c.password, "poi.example");
        EXPECT_TRUE(client.DigestEquals(c.digest)) << c.password.size();
    }
}

TEST(PoiServiceClient, QueriesAndScriptExtensions)
{
    ServiceFixture f;
    CSyncClass client(f.Config());
    // The name holds characters that would break a query. In Windows-1252 the umlaut is the single
    // byte FC, hence %FC and not %C3%BC; & and = become %26 and %3D, so "x=1" can't pass for a
    // parameter of its own.
    client.Login("Max M\xC3\xBCller&x=1", kPassword, "poi.example");
    EXPECT_EQ(client.BuildProviderQuery("poi.example"), std::string("id=") + kDigest + "&r=123&ver=10100");
    EXPECT_EQ(client.BuildAccountQuery("poi.example"),
              std::string("s=") + kDigest + "&id=Max%20M%FCller%26x%3D1&ver=10100");
    EXPECT_EQ(client.ScriptExtension(), ".php4");
    // A login for another host adds an account and makes that host the current one. The account of
    // poi.example stays, as its query below shows.
    client.Login("alt user", kPassword, "alt.example");
    EXPECT_EQ(client.ScriptExtension(), ".asp");
    EXPECT_EQ(client.BuildAccountQuery("alt.example"), std::string("s=") + kDigest + "&id=alt%20user&ver=10100");
    EXPECT_EQ(client.BuildAccountQuery("poi.example"),
              std::string("s=") + kDigest + "&id=Max%20M%FCller%26x%3D1&ver=10100");
    // SetProvider switches the current host, and with it the script extension, without a new
    // login.
    client.SetProvider("poi.example");
    EXPECT_EQ(client.ScriptExtension(), ".php4");
}

TEST(PoiServiceClient, SelectionList)
{
    ServiceFixture f;
    CSyncClass client(f.Config());
    // The result is the index of the entry. A value of -1 and an empty marker mean "not given"; a
    // new entry then starts with value 0 and marker "0".
    EXPECT_EQ(client.AddOrUpdateTable("/p/", "A", "h1", "c1", -1, "", nullptr), 0);
    EXPECT_EQ(client.AddOrUpdateTable("/p/", "B", "h1", "c1", 7, "\xFF", nullptr), 1);
    EXPECT_EQ(client.Selection()[0].m_marker, "0");
    EXPECT_EQ(client.Selection()[0].m_value, 0);
    EXPECT_EQ(client.Selection()[1].m_value, 7);
    PoiTableTime t;
    t.year = 2006;
    // The name alone identifies an entry, so a second "A" updates index 0 although the host
    // differs. Host and time are taken over, the empty category keeps "c1", and the folder stays
    // as first stored.
    EXPECT_EQ(client.AddOrUpdateTable("/q/", "A", "h2", "", -1, "", &t), 0);
    EXPECT_EQ(client.Selection()[0].m_host, "h2");
    EXPECT_EQ(client.Selection()[0].m_category, "c1");
    EXPECT_EQ(client.Selection()[0].m_folder, "/p/");
    EXPECT_EQ(client.Selection()[0].m_time.year, 2006);
    EXPECT_EQ(client.FindTable("a"), -1);
    EXPECT_TRUE(client.RemoveTable("A"));
    EXPECT_FALSE(client.RemoveTable("A"));
    // Removing an entry moves the later ones down: B goes from 1 to 0. An index kept across
    // RemoveTable is no longer valid.
    EXPECT_EQ(client.FindTable("B"), 0);
    for (int i = 0; i < 160; ++i)
        client.AddOrUpdateTable("/p/", "T" + std::to_string(i), "h", "c", -1, "", nullptr);
    // B and 160 new tables make 161, so T159 has index 160. The list has to grow this far without
    // losing entries.
    EXPECT_EQ(client.Count(), 161);
    EXPECT_EQ(client.FindTable("T159"), 160);
    client.ClearSelection();
    EXPECT_EQ(client.Count(), 0);
    EXPECT_EQ(client.FindTable("B"), -1);
}

TEST(PoiServiceClient, StoreTicksAddsAndRemovesOnlyWhatChanged)
{
    ServiceFixture f;
    CSyncClass client(f.Config());
    client.AddOrUpdateTable("/p/", "Kept", "h", "Old", 3, "m", nullptr);
    client.AddOrUpdateTable("/p/", "Dropped", "h", "Old", -1, "", nullptr);
    RecordingListView view;
    // The four rows cover each pair of ticked or not and already selected or not.
    view.InsertTable(0, "Kept", 0, true);
    view.InsertTable(1, "Dropped", 0, false);
    view.InsertTable(2, "New", 0, true);
    view.InsertTable(3, "Never", 0, false);
    client.StoreTicks("Cat", view);
    ASSERT_EQ(client.Count(), 2);
    EXPECT_EQ(client.Selection()[0].m_name, "Kept");
    // "Kept" is ticked in the list of "Cat" but was selected under "Old". StoreTicks leaves such
    // an entry alone, so its category and value survive.
    EXPECT_EQ(client.Selection()[0].m_category, "Old");
    EXPECT_EQ(client.Selection()[0].m_value, 3);
    EXPECT_EQ(client.Selection()[1].m_name, "New");
    EXPECT_EQ(client.Selection()[1].m_category, "Cat");
    EXPECT_EQ(client.Selection()[1].m_host, "poi.example");
}

TEST(PoiServiceClient, DownloadRefusals)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    CSyncClass client(f.Config());
    // Without a login there is no account to download with. This is tested before the selection,
    // which is empty here as well, and so the two calls give different messages. Both return -1,
    // which sets a refusal apart from a download of 0 rows.
    EXPECT_EQ(client.Download(CSyncClass::kGarmin, nullptr, nullptr), -1);
    client.Login(kUser, kPassword, "poi.example");
    EXPECT_EQ(client.Download(CSyncClass::kGarmin, nullptr, nullptr), -1);
    EXPECT_EQ(f.ui.Texts("message"), (Strings{"Interner Fehler!", "Es ist nichts zum Download ausgewählt!"}));
    EXPECT_TRUE(f.Targets().empty());
}

TEST(PoiServiceClient, MaintenanceSkipsTheTableAndKeepsTheEntry)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    ServeTwoTables(f);
    f.Set("/alt/maintaining.asp", Framed("1"));
    CSyncClass client(f.Config());
    client.Login(kUser, kPassword, "poi.example");
    // Only Fest A belongs to the alternative provider. Its host decides which service and which
    // script extension are used, whatever provider the login named.
    client.AddOrUpdateTable("", "Fest A", "alt.example", "Blitzer", -1, "", nullptr);
    client.AddOrUpdateTable("", "Fest B", "poi.example", "Blitzer", -1, "", nullptr);
    // One row, that of Fest B. The maintenance of one provider does not end the download for
    // tables of the other.
    EXPECT_EQ(client.Download(CSyncClass::kNavman, nullptr, nullptr), 1);
    EXPECT_EQ(client.Count(), 2);
    EXPECT_EQ(ServiceFixture::Read(f.program / "pois" / "Fest B.asc"), "7.25,48.5,\"Drei\"\n");
    EXPECT_FALSE(fs::exists(f.program / "pois" / "Fest A.asc"));
    const Strings t = f.Targets();
    // Targets 0 and 2 are the lookups. The second maintenance question follows right after the
    // first, so no data was asked for Fest A.
    EXPECT_EQ(t[1], "/alt/maintaining.asp");
    EXPECT_EQ(t[3], "/svc/maintaining.php4");
}

// A ticked table that the download does not write is named, with the tables a failed request
// kept from being asked for; a table whose answer is empty has no POIs and is no failure.
TEST(PoiServiceClient, TablesThatAreNotDownloadedAreNamed)
{
    const std::string account = std::string("&s=") + kDigest + "&id=max&ver=10100";
    struct Case {
        const char* name;
        int format;
        std::function<void(ServiceFixture&)> setUp;
        // Fest A gives 2 rows, Fest B and Fest C one each. A total of 2 means that the download
        // ended at B; 3 means that only B dropped out and C was still fetched.
        int total;
        Strings failed;
        const char* logged;  // the cause logged for the first failed table
        bool bOfAlt = false; // B comes from the alternative provider
    };
    // The first three cases fail the data request itself, which ends the run, so Fest C is listed
    // as failed too. In the next three the service does respond but B can't be used, and the run
    // goes on with C.
    const Case cases[] = {
        {"the data request of B answers 500",
         CSyncClass::kNavman,
         [&](ServiceFixture& f) { f.Set("/svc/read.tables.poi.php4?table=Fest%20B" + account, "broken", 500); },
         2,
         {"Fest B", "Fest C"},
         "a request for it failed"},
        {"the answer for B is cut short",
         CSyncClass::kTomTom,
         [&](ServiceFixture& f) {
             FakeResponse r;
             // Set knows only body and status, so the shortened body is entered into the table
             // directly, under the lock that Set would take.
             r.body = Framed("7.25|48.5|Drei\n");
             r.mode = FakeResponse::Mode::ShortBody;
             std::lock_guard<std::mutex> lock(f.mutex);
             f.answers["/svc/read.tables.poi.php4?table=Fest%20B" + account] = r;
         },
         2,
         {"Fest B", "Fest C"},
         "a request for it failed"},
        {"the answer for B is not framed",
         CSyncClass::kGarmin,
         [&](ServiceFixture& f) {
             f.Set("/svc/read.tables.poi.php4?table=Fest%20B" + account, "<html>Fehler in der Datenbank</html>");
         },
         2,
         {"Fest B", "Fest C"},
         "a request for it failed"},
        {"the icon of B is missing",
         CSyncClass::kVestrelV6,
         [](ServiceFixture& f) { f.answers.erase("/svc/png%5CFest%20B.png"); },
         3,
         {"Fest B"},
         "its icon could not be fetched (status 404)"},
        {"the answer for B holds no usable row",
         CSyncClass::kVestrelV5,
         [&](ServiceFixture& f) {
             // The row has the three fields of a real one, but the first two are not numbers. An
             // answer with text and no usable row is a failure, unlike an empty one.
             f.Set("/svc/read.tables.poi.php4?table=Fest%20B" + account, Framed("Fehler|in der|Datenbank\n"));
         },
         3,
         {"Fest B"},
         "the answer holds no usable row"},
        {"the provider of B is in maintenance",
         CSyncClass::kNavman,
         [](ServiceFixture& f) { f.Set("/alt/maintaining.asp", Framed("1")); },
         3,
         {"Fest B"},
         "its provider is in maintenance",
         true},
        {"the answer for B is empty: no POIs",
         CSyncClass::kNavman,
         [&](ServiceFixture& f) { f.Set("/svc/read.tables.poi.php4?table=Fest%20B" + account, Framed("")); },
         3,
         {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceFixture f;
        ASSERT_TRUE(f.started);
        ServeTwoTables(f);
        f.Set("/svc/bmp%5CFest%20C.bmp", BitmapFile(22, 22));
        f.Set("/svc/png%5CFest%20C.png", "png C");
        f.Set("/svc/read.tables.poi.php4?table=Fest%20C" + account, Framed("6|47|Vier\n"));
        f.Set("/svc/read.table.timestamp.php4?table=Fest%20C" + account, Framed("20061203"));
        f.Set("/alt/maintaining.asp", Framed("0"));
        // Runs after the working answers are in place, so that it overrides or removes just one of
        // them.
        c.setUp(f);
        CSyncClass client(f.Config());
        client.Login(kUser, kPassword, "poi.example");
        client.AddOrUpdateTable("", "Fest A", "poi.example", "Blitzer", -1, "", nullptr);
        client.AddOrUpdateTable("", "Fest B", c.bOfAlt ? "alt.example" : "poi.example", "Blitzer", -1, "", nullptr);
        client.AddOrUpdateTable("", "Fest C", "poi.example", "Blitzer", -1, "", nullptr);
        Strings names, types;
        EXPECT_EQ(client.Download(c.format, &names, &types), c.total);
        EXPECT_EQ(client.FailedTables(), c.failed);
        // Refused tables are those with unusable names; they are kept in a list of their own.
        EXPECT_TRUE(client.RefusedTables().empty());
        if (c.failed.empty()) {
            EXPECT_TRUE(f.ui.NoticeTexts().empty());
            EXPECT_TRUE(f.log.StartingWith("Warning: table").empty());
            // The case without failures has no cause to look for: its `logged` is null and must
            // not reach find() below.
            continue;
        }
        // One notice names all failed tables together, while the log has one warning for each.
        EXPECT_EQ(f.ui.NoticeTexts(), Strings{CSyncClass::FailedNotice(c.failed)});
        const Strings warnings = f.log.StartingWith("Warning: table");
        ASSERT_EQ(warnings.size(), c.failed.size());
        EXPECT_EQ(warnings[0].rfind("Warning: table \"" + c.failed[0] + "\" not downloaded: ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(c.logged), std::string::npos) << warnings[0];
        // The file of a table not downloaded is not there.
        for (const std::string& t : c.failed)
            for (const char* ext : {".asc", ".ov2", ".csv"})
                EXPECT_FALSE(fs::exists(f.program / "pois" / (t + ext))) << t << ext;
    }
    // The wording changes between one table and several, so both forms are compared in full.
    EXPECT_EQ(CSyncClass::FailedNotice({"Fest B"}),
              "Diese Tabelle konnte nicht heruntergeladen werden:\n\n\"Fest B\"\n\n"
              "Die Installation wird ohne sie nicht vollständig sein.");
    EXPECT_EQ(CSyncClass::FailedNotice({"A", "B"}), "Diese Tabellen konnten nicht heruntergeladen werden:\n\n\"A\"\n"
                                                    "\"B\"\n\nDie Installation wird ohne sie nicht vollständig sein.");
}

TEST(PoiServiceClient, NoHostNoService)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    CSyncClass::Config c = f.Config();
    c.poiServiceHost = "";
    CSyncClass client(c);
    client.Login(kUser, kPassword, "");
    RecordingListView view;
    EXPECT_EQ(client.LoadCategories(view), "");
    // An empty host is given up before the lookup: the flag is set although nothing was sent.
    EXPECT_TRUE(client.AbortFlag());
    EXPECT_TRUE(f.Targets().empty());
}

TEST(PoiServiceClient, ASecondDownloadIsRefusedWhileOneRuns)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    ServeTwoTables(f);
    CSyncClass client(f.Config());
    client.Login(kUser, kPassword, "poi.example");
    client.AddOrUpdateTable("", "Fest B", "poi.example", "Blitzer", -1, "", nullptr);
    int inner = 0;
    bool innerRan = false;
    // The user interface calls OnPump while the outer download is running, which is where a user
    // could start a second one. The flag is set before the inner call, so that a pump during that
    // call does not start a third.
    f.ui.OnPump = [&] {
        if (!innerRan) {
            innerRan = true;
            inner = client.Download(CSyncClass::kNavman, nullptr, nullptr);
        }
    };
    // The refused call must not disturb the running one, which still delivers the single row of
    // Fest B.
    EXPECT_EQ(client.Download(CSyncClass::kNavman, nullptr, nullptr), 1);
    // The callback refers to local variables that are destroyed before the fixture, so it is taken
    // out here.
    f.ui.OnPump = nullptr;
    EXPECT_TRUE(innerRan);
    EXPECT_EQ(inner, -1);
}

TEST(PoiServiceClient, NoPasswordOrDigestInLogsOrMessages)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    ServeTwoTables(f);
    // The address of this request contains the digest, and its failure gets logged: the likeliest
    // place for the digest to slip into a message.
    f.Set("/svc/read.tables.poi.php4?table=Fest%20B&s=" + std::string(kDigest) + "&id=max&ver=10100", "broken", 500);
    CSyncClass client(f.Config());
    client.Login(kUser, kPassword, "poi.example");
    RecordingListView view;
    client.LoadCategories(view);
    client.FillTableList(view, "Blitzer");
    client.AddOrUpdateTable("", "Fest A", "poi.example", "Blitzer", -1, "", nullptr);
    client.AddOrUpdateTable("", "Fest B", "poi.example", "Blitzer", -1, "", nullptr);
    client.Download(CSyncClass::kGarmin, nullptr, nullptr);
    // With an empty log the loop below would check nothing and still pass.
    ASSERT_FALSE(f.log.lines.empty());
    for (const std::string& l : f.log.lines) {
        EXPECT_EQ(l.find(kDigest), std::string::npos) << l;
        EXPECT_EQ(l.find(kPassword), std::string::npos) << l;
    }
    for (const SyncTool::UiEvent& e : f.ui.Events()) {
        EXPECT_EQ(e.text.find(kDigest), std::string::npos) << e.text;
        EXPECT_EQ(e.text.find(kPassword), std::string::npos) << e.text;
    }
}

} // namespace
