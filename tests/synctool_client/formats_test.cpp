/*
 * Checks what the downloaded files contain and where they may lie. One small table with awkward
 * names and one impossible position is served, downloaded in each format, and the result is
 * compared byte by byte or handed to an outside program that reads it back. The last test turns to
 * table and category names that would lead out of the program folder, and follows them through
 * list, download, notice and log.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#include "ServiceFixture.h"

namespace {

using Strings = std::vector<std::string>;

// Three of the four rows are usable: longitude 200 is outside the range of -180 to 180. The others
// bring a semicolon, double quotes, a negative longitude and both kinds of line end.
const char kPayload[] = "8.5|49.1|Blitzer A;B\r\n-0.25|51.5|Say \"cheese\"\n200|1|out of range\n7|48|Kein Name\n";

// One table "T1" of category `category` served with kPayload and both icons.
void ServeOneTable(ServiceFixture& f, const std::string& table = "T1")
{
    const std::string account = std::string("&s=") + kDigest + "&id=max&ver=10100";
    // The name is escaped in the way the client does it, so even a name like "../evil" gets
    // working answers here.
    const std::string t = SyncHttp::Encode(table);
    f.Set("/svc/maintaining.php4", Framed("0"));
    f.Set("/svc/read.tables.poi.php4?table=" + t + account, Framed(kPayload));
    f.Set("/svc/read.table.timestamp.php4?table=" + t + account, Framed("1"));
    f.Set("/svc/bmp%5C" + t + ".bmp", BitmapFile(22, 22));
    f.Set("/svc/png%5C" + t + ".png", "PNG");
    f.Set("/svc/track_sync_end.php4?username=max", Framed("ok"));
}

std::string RunCommand(const std::string& command, int& status)
{
    // The process id keeps test programs that run at the same time from writing to the same file.
    // Error output goes there too, so a failing command can be explained in the test message.
    const std::string out = (fs::temp_directory_path() / ("sync_cmd_" + std::to_string(getpid()) + ".txt")).string();
    const int rc = std::system((command + " > '" + out + "' 2>&1").c_str());
    // A command ended by a signal has no exit code and gives -1, which can't be taken for success.
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::string text = ServiceFixture::Read(out);
    fs::remove(out);
    return text;
}

// Downloads the served table T1 in one format; false when it did not give its three rows.
bool DownloadT1(ServiceFixture& f, int format)
{
    ServeOneTable(f);
    CSyncClass client(f.Config());
    client.Login("max", kPassword, "poi.example");
    client.AddOrUpdateTable("", "T1", "poi.example", "Blitzer", -1, "", nullptr);
    // The files stay in the fixture's program folder after the client is gone; callers read them
    // there while the fixture lives.
    return client.Download(format, nullptr, nullptr) == 3;
}

TEST(PoiFileFormats, EachFormatWritesItsFilesUnderPois)
{
    const std::string header12 = "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;"
                                 "Telephone;NationalImportance;SourceID\n";
    const std::string header14 = "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;"
                                 "Telephone;NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n";
    // The comma formats put names in quotes and double the quotes inside, so the semicolon can
    // stay as it is.
    const std::string comma = "8.5,49.1,\"Blitzer A;B\"\n-0.25,51.5,\"Say \"\"cheese\"\"\"\n7,48,\"Kein Name\"\n";
    struct Case {
        int format;
        std::string data;
        std::string icon;
        std::string content; // "" = not compared here
        std::string iconContent;
    };
    // Both semicolon formats turn the semicolon in a name into a blank, but they differ on quotes:
    // format 3 writes single quotes, format 5 doubles them. Format 4 puts its files in a folder
    // named after the category, without the star and the quotes. The content of format 2 is binary
    // and is read back in the gpsbabel test instead.
    const Case cases[] = {
        {1, "pois/T1.asc", "pois/T1.bmp", comma, BitmapFile(22, 22)},
        {2, "pois/T1.ov2", "pois/T1.bmp", "", BitmapFile(22, 22)},
        {3, "pois/T1.csv", "pois/T1.png",
         header12 + "DEU;9001;\"Blitzer A B\";;;;;8.5;49.1;;0;\nDEU;9001;\"Say 'cheese'\";;;;;-0.25;51.5;;0;\n"
                    "DEU;9001;\"Kein Name\";;;;;7;48;;0;\n",
         "PNG"},
        {4, "pois/Blitzer mobil/T1.csv", "pois/Blitzer mobil/T1.bmp", comma, BitmapFile(22, 22)},
        {5, "pois/T1.csv", "pois/T1.png",
         header14 +
             "DEU;9001;\"Blitzer A B\";;;;;8.5;49.1;;0;;;\nDEU;9001;\"Say \"\"cheese\"\"\";;;;;-0.25;51.5;;0;;;\n"
             "DEU;9001;\"Kein Name\";;;;;7;48;;0;;;\n",
         "PNG"},
    };
    for (const Case& c : cases) {
        ServiceFixture f;
        ASSERT_TRUE(f.started);
        ServeOneTable(f);
        f.Set("/svc/read.tables.poi.php4?table=T0&s=" + std::string(kDigest) + "&id=max&ver=10100", Framed(""));
        f.Set("/svc/read.table.timestamp.php4?table=T0&s=" + std::string(kDigest) + "&id=max&ver=10100", Framed("1"));
        CSyncClass client(f.Config());
        client.Login("max", kPassword, "poi.example");
        // T0 has no rows: it leaves no file, and T1 gets type code 9001.
        client.AddOrUpdateTable("", "T0", "poi.example", "*Blitzer \"mobil\"", -1, "", nullptr);
        client.AddOrUpdateTable("", "T1", "poi.example", "*Blitzer \"mobil\"", -1, "", nullptr);
        Strings names, types;
        // T0 adds no rows, so the three usable rows of T1 are the total.
        EXPECT_EQ(client.Download(c.format, &names, &types), 3) << c.format;
        if (c.format == 3 || c.format == 5) {
            // Only formats 3 and 5 report names and type codes. T0 is missing from both lists, yet
            // its place in the selection still uses up 9000.
            EXPECT_EQ(names, (Strings{"T1"}));
            EXPECT_EQ(types, (Strings{"9001"}));
        } else {
            EXPECT_TRUE(names.empty());
        }
        const fs::path folder = fs::path(c.data).parent_path();
        Strings entries = {"program/", "program/pois/", "program/" + c.data, "program/" + c.icon};
        // A format with category folders has one more directory in the tree; the others write
        // straight into pois/.
        if (folder != "pois")
            entries.push_back("program/" + folder.string() + "/");
        std::sort(entries.begin(), entries.end());
        std::string expectedTree;
        for (const std::string& e : entries)
            expectedTree += e + "\n";
        EXPECT_EQ(f.Tree(), expectedTree) << c.format;
        if (!c.content.empty()) {
            EXPECT_EQ(ServiceFixture::Read(f.program / c.data), c.content) << c.format;
        }
        EXPECT_EQ(ServiceFixture::Read(f.program / c.icon), c.iconContent) << c.format;
    }
}

TEST(PoiFileFormats, OverlayFileReadsBackThroughGpsbabel)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(DownloadT1(f, CSyncClass::kTomTom));
    int status = -1;
    std::string csv =
        RunCommand("gpsbabel -i tomtom -f '" + (f.program / "pois" / "T1.ov2").string() + "' -o unicsv -F -", status);
    ASSERT_EQ(status, 0) << csv;
    // The searches below expect a plain line feed after the name.
    csv.erase(std::remove(csv.begin(), csv.end(), '\r'), csv.end());
    // Every point once, at its position (stored in units of 1/100000 degree), with its name.
    EXPECT_EQ(csv.rfind("No,Latitude,Longitude,Name\n", 0), 0u) << csv;
    // The heading and three points; a fourth point would be the row with longitude 200.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << csv;
    // Latitude comes first here, the reverse of the served rows. The leading comma skips the
    // running number, so the order of the points does not matter. 8.5 degrees are stored as 850000
    // units and come back without loss.
    EXPECT_NE(csv.find(",49.100000,8.500000,\"Blitzer A;B\"\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",51.500000,-0.250000,\"Say \"\"cheese\"\"\"\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",48.000000,7.000000,\"Kein Name\"\n"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("out of range"), std::string::npos) << csv;
}

#ifdef QVF_CONSOLE_PROGRAM
// Built only when the build names the console program; its exit code 0 stands for an accepted
// file.
TEST(PoiFileFormats, FormatFiveFilePassesTheConsoleValidation)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(DownloadT1(f, CSyncClass::kVestrelV6));
    int status = -1;
    const std::string out = RunCommand(
        std::string("'") + QVF_CONSOLE_PROGRAM + "' -vs '" + (f.program / "pois" / "T1.csv").string() + "'", status);
    EXPECT_EQ(status, 0) << out;
}
#endif

TEST(PoiFileFormats, HostileNamesWriteNothingOutsideTheirFolders)
{
    ServiceFixture f;
    ASSERT_TRUE(f.started);
    // Parent folders, the current folder, both path separators, control characters and an overlong
    // name. The line feed in the last one tries to start a log line of its own.
    const Strings hostile = {"../evil",
                             "..",
                             ".",
                             "a/b",
                             "a\\b",
                             std::string("ctl\x01name"),
                             std::string(201, 'n'),
                             "line\nWarning: forged"};
    std::string listing;
    for (const std::string& h : hostile) {
        listing += h + ";";
        // Every hostile name gets complete answers, so a refusal below can only come from the name
        // and not from a 404.
        ServeOneTable(f, h);
    }
    listing += "good";
    ServeOneTable(f, "good");
    f.Set("/svc/read.tables.fname_v2.php4?cat=K", Framed(listing));
    f.Set("/svc/bmp%5C..%2Fevil.bmp", BitmapFile(22, 22));
    CSyncClass client(f.Config());
    client.Login("max", kPassword, "poi.example");
    RecordingListView view;
    client.FillTableList(view, "K");
    ASSERT_EQ(view.tables.size(), 1u);
    EXPECT_EQ(view.tables[0].text, "good");
    // Counted before the download, which logs its own warnings: one per dropped name, none for
    // "good".
    EXPECT_EQ(f.log.StartingWith("Warning: table").size(), hostile.size());
    // Entries with such names (an old selection file could hold them) are refused at download.
    for (const std::string& h : hostile)
        client.AddOrUpdateTable("", h, "poi.example", "K", -1, "", nullptr);
    // The name is fine here but the category is not. The format used below makes a folder from the
    // category, so the table is refused all the same.
    client.AddOrUpdateTable("", "good", "poi.example", "../up", -1, "", nullptr);
    // The result is 0 and not -1: the download did run, but each of its tables was refused.
    EXPECT_EQ(client.Download(CSyncClass::kGarmin, nullptr, nullptr), 0); // the category "../up" is refused
    Strings refused = hostile;
    refused.push_back("good");
    // The refused tables are listed in selection order, so "good" comes last.
    EXPECT_EQ(client.RefusedTables(), refused);
    // One notice names them all, control characters shown, long names cut.
    const Strings notices = f.ui.NoticeTexts();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], CSyncClass::RefusedNotice(refused));
    for (const char* shown : {"\n\"../evil\"\n", "\n\"ctl\\x01name\"\n", "\n\"good\"\n"})
        EXPECT_NE(notices[0].find(shown), std::string::npos) << shown;
    // The name of 201 letters is shown as its first 120 and three dots, which keeps the notice
    // readable.
    EXPECT_NE(notices[0].find("\n\"" + std::string(120, 'n') + "...\"\n"), std::string::npos);
    // None of them was asked for.
    for (const std::string& target : f.Targets())
        EXPECT_EQ(target.find("read.tables.poi"), std::string::npos) << target;
    // The only files are the cache and icon of "good" from the list. The refused download did not
    // even create pois/.
    EXPECT_EQ(f.Tree(), "program/\nprogram/sync/\nprogram/sync/icons/\nprogram/sync/icons/good.bmp\n"
                        "program/sync/s_files_poi.example_K.set\n");
    EXPECT_TRUE(f.log.HasPrefix("Warning: category \"../up\""));
    // The names are logged as shown: no control character, no line of their own.
    EXPECT_TRUE(f.log.HasPrefix("Warning: table \"line\\x0AWarning: forged\" is not a usable file name"));
    for (std::string line : f.log.lines) {
        // The line feed at the end belongs to the log and is taken off first; one further inside
        // would have come from a name.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        for (char c : line)
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << line;
    }
}

} // namespace
