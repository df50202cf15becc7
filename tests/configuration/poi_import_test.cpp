// POI CSV files validated and imported into a fresh cluster database, read back as records.

#include <cmath>
#include <cstring>

#include "ClusterDbFixture.h"
#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/PoiCsvImport.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionGeneric.h"
#include "Global/GlobalHandler.h"
#include "VyCommon/InputStream.h"
#include "VyCommon/InputStreamMemory.h"

namespace {

const char* const kStdHeader = "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;"
                               "NationalImportance;SourceID;ExtentionContentType;ExtentionContent\n";

// Independent of the geometry code: x = lon * metres per degree, y = R ln tan(lat/2 + 45 deg).
int32_t ExpectedX(double lon)
{
    // The factor is 6371000 * pi / 180, the length of one degree on a sphere with the radius used
    // in ExpectedY. Longitude 13.4 gives 1490012.017 and is rounded to 1490012.
    return int32_t(std::llround(lon * 111194.92664492001));
}
int32_t ExpectedY(double lat)
{
    // lat * pi / 360 is half the latitude in radians. At the equator the tangent is 1 and its
    // logarithm 0, so y starts there; towards the poles y grows without bound in size.
    return int32_t(std::llround(6371000.0 * std::log(std::tan(lat * M_PI / 360.0 + M_PI / 4.0))));
}

// Each test starts with the country table filled and an empty log, so the messages it compares
// come from its own calls.
class PoiImportTest : public ClusterDbTest {
protected:
    void SetUp() override
    {
        ClusterDbTest::SetUp();
        GlobalHandler().Run();
        // GlobalHandler logs its own start, progress and end lines, which would otherwise stand
        // before those of the import.
        log.Clear();
    }
    std::vector<uint8_t> Extension(const DbPOI& poi)
    {
        DbPOIExtensionGeneric ext;
        // An EXPECT and not an ASSERT, because a fatal gtest assertion returns without a value and
        // so cannot be used in a function that returns a vector.
        EXPECT_TRUE(load(poi.m_genericExtension, ext));
        return std::vector<uint8_t>(ext.m_data.begin(), ext.m_data.end());
    }
};

TEST_F(PoiImportTest, StandardFileValidatesAndImports)
{
    const std::string path =
        WriteFile("pois-std-3-latin1.csv",
                  std::string(kStdHeader) + "DEU;5000;Cafe;10115;Berlin;Hauptstr.;5;13,4;52,5;030 123;1;77;;\n"
                                            "FRA;400; caf\xE9 m\xFCller ; 75001 ;paris;rue de rivoli; 12b;2.35;48.86;"
                                            "+33 (1) 2345-6;0;;B;0A1F\n"
                                            "\n"
                                            "$AT;17;\xFF\xB5x;;Wien;;;16,37;48,21;;0;x9;T;hello world\n");
    StdCsvHandler handler;
    ASSERT_EQ(handler.Validate(MrString(path.c_str())), 0u);
    // Header, two rows, a blank line and the last row make 5. Blank lines count, while the line
    // feed at the end of the file opens no further line.
    EXPECT_EQ(handler.m_numberOfLines, 5u);
    // Drops whatever Validate logged, so that the checks below see the messages of Parse alone.
    log.Clear();
    handler.Parse(MrString(path.c_str()));
    EXPECT_TRUE(log.Contains("5 lines processed"));
    EXPECT_TRUE(log.Contains("3 POIs created"));
    EXPECT_TRUE(log.StartingWith("ERROR").empty());

    const auto pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 3u);
    for (const DbPOI& p : pois) {
        // The columns of the file supply none of these values; every imported POI gets export zone
        // 1 and null references.
        EXPECT_EQ(p.m_exportZone, 1);
        EXPECT_FALSE(p.m_virtual);
        EXPECT_TRUE(p.m_targetPOI.isNull());
        EXPECT_TRUE(p.m_edge.isNull());
        EXPECT_TRUE(p.m_cluster.isNull());
        EXPECT_TRUE(p.m_hotelExtension.isNull());
    }

    const DbPOI& cafe = pois[0];
    EXPECT_EQ(cafe.m_type, 5000);
    EXPECT_EQ(cafe.m_countryCode, 49);
    // Name, city and street are stored in upper case in this format.
    EXPECT_EQ(cafe.m_officialName, "CAFE");
    EXPECT_EQ(cafe.m_postalCode, "10115");
    EXPECT_EQ(cafe.m_cityName, "BERLIN");
    EXPECT_EQ(cafe.m_streetName, "HAUPTSTR.");
    EXPECT_EQ(cafe.m_houseNumber, "5");
    EXPECT_EQ(cafe.m_telephone, "030 123");
    EXPECT_TRUE(cafe.m_nationalImportance);
    EXPECT_TRUE(cafe.m_sourceIDPresent);
    EXPECT_EQ(cafe.m_sourceID, 77);
    // Both extension fields of this row are empty, so no extension record is made and the
    // reference stays null.
    EXPECT_TRUE(cafe.m_genericExtension.isNull());
    // The row writes 13,4 with a decimal comma and the next one 2.35 with a point; both forms are
    // read as fractions.
    EXPECT_EQ(cafe.m_position.m_x, ExpectedX(13.4));
    EXPECT_EQ(cafe.m_position.m_y, ExpectedY(52.5));

    const DbPOI& paris = pois[1];
    EXPECT_EQ(paris.m_type, 400);
    EXPECT_EQ(paris.m_countryCode, 33);
    EXPECT_EQ(paris.m_officialName, "CAF\xC9 M\xDCLLER"); // Latin-1 upper case
    // The field is " 75001 " in the file. Blanks around the postal code and the name are cut off,
    // but the house number below keeps its leading blank.
    EXPECT_EQ(paris.m_postalCode, "75001");
    EXPECT_EQ(paris.m_cityName, "PARIS");
    EXPECT_EQ(paris.m_streetName, "RUE DE RIVOLI");
    EXPECT_EQ(paris.m_houseNumber, " 12b"); // as read
    EXPECT_EQ(paris.m_telephone, "+33 (1) 2345-6");
    EXPECT_FALSE(paris.m_nationalImportance);
    // An empty SourceID field leaves the flag false, which tells a missing id from the id 0 of the
    // third row.
    EXPECT_FALSE(paris.m_sourceIDPresent);
    EXPECT_EQ(paris.m_position.m_x, ExpectedX(2.35));
    EXPECT_EQ(paris.m_position.m_y, ExpectedY(48.86));
    // Two hexadecimal digits make one byte: 0A1F becomes 0x0A and 0x1F.
    EXPECT_EQ(Extension(paris), (std::vector<uint8_t>{0x0A, 0x1F}));

    const DbPOI& wien = pois[2];
    EXPECT_EQ(wien.m_countryCode, 43);     // "$" + alpha-2
    EXPECT_EQ(wien.m_officialName, "??X"); // upper forms of y-umlaut and micro are not Latin-1
    // The field holds x9, which is no number. The flag follows from the field being filled, and
    // the value becomes 0.
    EXPECT_TRUE(wien.m_sourceIDPresent);
    EXPECT_EQ(wien.m_sourceID, 0);
    const std::string text = "hello world";
    EXPECT_EQ(Extension(wien), std::vector<uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(All<DbPOIExtensionGeneric>().size(), 2u);
}

TEST_F(PoiImportTest, BadStandardRowsGiveTheirMessagesAndCreateNothing)
{
    const std::string path =
        WriteFile("pois-std-bad-rows.csv",
                  std::string(kStdHeader) + "DEU;abc;N;;;;;13;52;;1;;;\n"        // 2 wrong type
                                            "DEU;1;N;;;;;;52.5;0301234/5;1;;;\n" // 3 no longitude, bad telephone
                                            "DEU;1;N;;;;;13;52;;1;;B;0A1\n"      // 4 odd binary content
                                            "DEU;1;N;;;;;13;52;;1;;b;\n"         // 5 lower-case type letter
                                            "XXX;1;Six;;;;;13;52;;1;;;\n"        // 6 unknown country: no country
                                            "DEU;1;Seven;;;;;13;52;;256;;;\n"    // 7 importance 256: the flag cleared
                                            "DEU;1;N;;;;;13;52;;1;;\n"           // 8 13 fields
                                            " ;1;N;;;;;13;52;; ;;;\n"            // 9 country and importance missing
                                            "DEU;1;N;;;;;13;95;;1;;;\n"          // 10 latitude off the map
                                            "DEU;1;N;;;;;13;52;;1;;X;data\n"     // 11 unknown content type
                                            "$;1;Twelve;;;;;13;52;;1;;;\n"       // 12 a dollar sign without a code
                                            "DEU;1;OK;;;;;13;52;;1;;;\n");       // 13 fine
    // Parse is called without Validate here, so it has to find the bad rows by itself.
    StdCsvHandler handler;
    handler.Parse(MrString(path.c_str()));

    const std::vector<std::string> expected = {
        "ERROR: Wrong type in line 2! No POI created!",
        "ERROR: telephone number in line 3 is incorrect! No POI created!",
        "ERROR: mandatory column 'Longitude' in line 3 is missing! No POI created!",
        "ERROR: Invalid binary content in line 4! No POI created!",
        "ERROR: Unknown content type in line 5! Use 'B' for binary and 'T' for text! No POI created!",
        "ERROR: Parameters in line 8 are missing! No POI created!",
        "ERROR: mandatory column 'Country Code' in line 9 is missing! No POI created!",
        "ERROR: mandatory column 'National Importance' in line 9 is missing! No POI created!",
        "ERROR: position in line 10 is outside the map (longitude -180..180, latitude between -90 "
        "and 90)! No POI created!",
        "ERROR: Unknown content type in line 11! Use 'B' for binary and 'T' for text! No POI created!",
    };
    EXPECT_EQ(log.StartingWith("ERROR"), expected);
    // Rows the map can take are imported with one warning each.
    const std::vector<std::string> warnings = {
        "Warning: Unknown country code 'XXX' in line 6, the POI has no country!",
        "Warning: National importance '256' in line 7 is outside 0..255, its low 8 bits are used!",
        "Warning: Unknown country code '$' in line 12, the POI has no country!",
    };
    // Errors and warnings are compared as two separate lists, so this test does not fix their
    // order relative to each other.
    EXPECT_EQ(log.StartingWith("Warning"), warnings);
    EXPECT_TRUE(log.Contains("13 lines processed"));
    EXPECT_TRUE(log.Contains("4 POIs created"));
    const auto pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 4u);
    // An unknown country is stored as 0. SEVEN is not important because the low 8 bits of 256 are
    // 0.
    const struct {
        const char* name;
        uint8_t country;
        bool important;
    } created[] = {{"SIX", 0, true}, {"SEVEN", 49, false}, {"TWELVE", 0, true}, {"OK", 49, true}};
    for (size_t i = 0; i < pois.size(); ++i) {
        EXPECT_EQ(pois[i].m_officialName, created[i].name);
        EXPECT_EQ(pois[i].m_countryCode, created[i].country) << created[i].name;
        EXPECT_EQ(pois[i].m_nationalImportance, created[i].important) << created[i].name;
    }
    EXPECT_TRUE(All<DbPOIExtensionGeneric>().empty());
}

TEST_F(PoiImportTest, NonStandardFileValidatesAndImports)
{
    // The fields are longitude, latitude, name, type, country, postal code, city, street, house
    // number, importance, telephone and source id. The rows may stop after the name. There is no
    // header line, and a line that starts with a semicolon is a comment.
    const std::string path =
        WriteFile("pois-nonstd-4.csv", "; speed cameras\n"
                                       "13.4,52.5,Cafe\n"
                                       "13.5,52.6,Bar,42\n"
                                       "\n"
                                       "2.35,48.86,Bistro,,FRA\n"
                                       "single\n"
                                       "10,50,Twelve,7,DEU,12345,Koeln,Domplatz,1,1,0221 123,99\n");
    StdCsvHandler standard;
    // The standard handler has to refuse the same file, so that validation can tell the two
    // formats apart.
    EXPECT_NE(standard.Validate(MrString(path.c_str())), 0u);
    NonStdCsvHandler handler;
    // Type and country set on the handler apply to the whole file and stand in for fields that are
    // missing or empty. Bar overrides the type with 42, and Bistro leaves the type empty but gives
    // its own country.
    handler.m_poiType = 300;
    handler.m_countryCode = 49;
    // The line with the single field creates no POI, yet it does not make validation fail.
    ASSERT_EQ(handler.Validate(MrString(path.c_str())), 0u);
    log.Clear();
    handler.Parse(MrString(path.c_str()));
    // All 7 lines count, but the comment, the blank line and the line with one field create
    // nothing, which leaves 4 POIs.
    EXPECT_TRUE(log.Contains("7 lines processed"));
    EXPECT_TRUE(log.Contains("4 POIs created"));

    const auto pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 4u);
    EXPECT_EQ(pois[0].m_type, 300);
    EXPECT_EQ(pois[0].m_countryCode, 49);
    EXPECT_EQ(pois[0].m_officialName, "CAFE");
    EXPECT_EQ(pois[0].m_position.m_x, ExpectedX(13.4));
    EXPECT_EQ(pois[0].m_position.m_y, ExpectedY(52.5));
    EXPECT_EQ(pois[1].m_type, 42);
    EXPECT_EQ(pois[2].m_type, 300);
    EXPECT_EQ(pois[2].m_countryCode, 33);
    const DbPOI& full = pois[3];
    EXPECT_EQ(full.m_type, 7);
    EXPECT_EQ(full.m_countryCode, 49);
    EXPECT_EQ(full.m_postalCode, "12345");
    EXPECT_EQ(full.m_cityName, "Koeln"); // this format keeps the case of city and street
    EXPECT_EQ(full.m_streetName, "Domplatz");
    EXPECT_EQ(full.m_houseNumber, "1");
    EXPECT_TRUE(full.m_nationalImportance);
    EXPECT_EQ(full.m_telephone, "0221 123");
    EXPECT_TRUE(full.m_sourceIDPresent);
    EXPECT_EQ(full.m_sourceID, 99);
    for (const DbPOI& p : pois) {
        EXPECT_EQ(p.m_exportZone, 1);
        EXPECT_TRUE(p.m_genericExtension.isNull());
    }
}

TEST_F(PoiImportTest, BadNonStandardRowsAreReportedOncePerRow)
{
    const std::string path = WriteFile("pois-nonstd-bad.csv",
                                       "1,2\n"                    // 1 too few fields
                                       ",50,NoLon\n"              // 2 empty longitude
                                       "13,52,  \n"               // 3 empty name
                                       "13,52,Four,,ZZZ\n"        // 4 unknown country: the file's
                                       "13,52,Five,,,,,,,300\n"   // 5 importance 300: low 8 bits 44
                                       "13,52,Six,,,,,,,,030/1\n" // 6 bad telephone: left out
                                       "13,52,Good\n");           // 7 fine
    NonStdCsvHandler handler;
    handler.m_countryCode = 43;
    handler.Parse(MrString(path.c_str()));
    for (int line = 1; line <= 7; ++line) {
        EXPECT_EQ(log.Count("ERROR in line " + std::to_string(line) + "! No POI created!"), line <= 3 ? 1 : 0) << line;
    }
    const std::vector<std::string> warnings = {
        "Warning: Unknown country code 'ZZZ' in line 4, the country code of the file is used!",
        "Warning: National importance '300' in line 5 is outside 0..255, its low 8 bits are used!",
        "Warning: telephone number in line 6 is incorrect and is left out!",
    };
    EXPECT_EQ(log.StartingWith("Warning"), warnings);
    const auto pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 4u);
    // All four take country 43 from the handler. FIVE is important because 300 keeps 44 in its low
    // 8 bits, which is not zero; the other rows leave the field empty and get false.
    const struct {
        const char* name;
        uint8_t country;
        bool important;
    } created[] = {{"FOUR", 43, false}, {"FIVE", 43, true}, {"SIX", 43, false}, {"GOOD", 43, false}};
    for (size_t i = 0; i < pois.size(); ++i) {
        EXPECT_EQ(pois[i].m_officialName, created[i].name);
        EXPECT_EQ(pois[i].m_countryCode, created[i].country) << created[i].name;
        EXPECT_EQ(pois[i].m_nationalImportance, created[i].important) << created[i].name;
        // SIX loses its telephone number because of the slash but is still imported; the other
        // rows have none.
        EXPECT_EQ(pois[i].m_telephone, "") << created[i].name;
    }
}

TEST_F(PoiImportTest, TheExtensionLimitIsThatOfTheStoredBytes)
{
    // Binary content gives one byte for two digits: 65535 bytes are 131070 digits.
    std::string rows = kStdHeader;
    rows += "DEU;1;Bin;;;;;13;52;;1;;B;" + std::string(131070, 'A') + "\n";
    // 131072 digits are 65536 bytes, one too many. 131071 digits would not test the limit, since
    // an odd number of digits is already refused as invalid binary content.
    rows += "DEU;1;Bin2;;;;;13;52;;1;;B;" + std::string(131072, 'A') + "\n";
    // Text is stored with one byte for each character, so here the limit is reached at 65535
    // characters.
    rows += "DEU;1;Text;;;;;13;52;;1;;T;" + std::string(65535, 't') + "\n";
    rows += "DEU;1;Text2;;;;;13;52;;1;;T;" + std::string(65536, 't') + "\n";
    const std::string path = WriteFile("pois-std-extensions.csv", rows);
    StdCsvHandler handler;
    handler.Parse(MrString(path.c_str()));
    const std::vector<std::string> expected = {
        "ERROR: Extension content length beyond 65535 in line 3! No POI created!",
        "ERROR: Extension content length beyond 65535 in line 5! No POI created!",
    };
    EXPECT_EQ(log.StartingWith("ERROR"), expected);
    const auto pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 2u);
    EXPECT_EQ(pois[0].m_officialName, "BIN");
    // Each pair of digits AA gives the byte 0xAA. The field is twice as long as the limit and
    // still passes, so the limit is applied to the decoded length.
    EXPECT_EQ(Extension(pois[0]), std::vector<uint8_t>(65535, 0xAA));
    EXPECT_EQ(pois[1].m_officialName, "TEXT");
    EXPECT_EQ(Extension(pois[1]), std::vector<uint8_t>(65535, 't'));
}

TEST_F(PoiImportTest, NonStandardTypeThatIsNoNumberLeavesTheFileType)
{
    const std::string path = WriteFile("pois-nonstd-types.csv", "13,52,One,abc\n"   // 1 no number
                                                                "13,52,Two,70000\n" // 2 beyond 16 bits
                                                                "13,52,Three,-1\n"  // 3 negative
                                                                "13,52,Four,0\n"    // 4 type 0
                                                                "13,52,Five,42\n"); // 5 fine
    NonStdCsvHandler handler;
    handler.m_poiType = 300;
    handler.Parse(MrString(path.c_str()));
    // Types and importance are treated differently: 70000 is not cut down to its low 16 bits,
    // which would give 4464, but replaced by the type of the file.
    const std::vector<std::string> warnings = {
        "Warning: Wrong type 'abc' in line 1, the type of the file is used!",
        "Warning: Wrong type '70000' in line 2, the type of the file is used!",
        "Warning: Wrong type '-1' in line 3, the type of the file is used!",
    };
    EXPECT_EQ(log.StartingWith("Warning"), warnings);
    const auto pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 5u);
    const uint16_t types[] = {300, 300, 300, 0, 42};
    for (size_t i = 0; i < pois.size(); ++i)
        EXPECT_EQ(pois[i].m_type, types[i]) << pois[i].m_officialName;
}

TEST_F(PoiImportTest, TelephoneCharacters)
{
    // Digits, blank, tab, plus, minus and parentheses are accepted, and so is an empty number, as
    // the column is optional. A slash, a letter or a number sign makes the whole text invalid.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},           {"+49 (30) 1234-5", true}, {"030\t123", true},
        {"0301234/5", false}, {"030 12a", false},        {"#1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StdCsvHandler::IsValidTelephoneNumber(MrString(c.text)), c.valid) << c.text;
    }
}

TEST_F(PoiImportTest, ProgressAtEveryThousandthLineThatPassedTheFirstChecks)
{
    for (bool badTypeAt1000 : {false, true}) {
        std::string content = kStdHeader;
        for (int line = 2; line <= 1001; ++line) {
            content += (badTypeAt1000 && line == 1000) ? "DEU;bad;P;;;;;13;52;;1;;;\n" : "DEU;1;P;;;;;13;52;;1;;;\n";
        }
        const std::string path = WriteFile("pois-std-1000.csv", content);
        StdCsvHandler handler;
        ASSERT_EQ(handler.Validate(MrString(path.c_str())), 0u);
        // The second pass would otherwise still find the progress message of the first one in the
        // log.
        log.Clear();
        handler.Parse(MrString(path.c_str()));
        EXPECT_EQ(log.Count("...1000 of 1001 lines imported"), badTypeAt1000 ? 0 : 1);
        EXPECT_TRUE(log.Contains(badTypeAt1000 ? "999 POIs created" : "1000 POIs created"));
    }
}

// A file of several thousand rows is converted on the worker pool and stored in file order: the
// messages of each row come in the order of a row-by-row import (the country first), the
// progress lines between them, and the POIs have the object ids of their lines' order.
TEST_F(PoiImportTest, LongFileKeepsTheOrderOfMessagesAndPOIs)
{
    std::string content = kStdHeader;
    for (int line = 2; line <= 2101; ++line) {
        // Each row carries its own line number as source id, so a stored POI shows which line it
        // came from.
        const std::string id = std::to_string(line);
        // The literal is split after \x01 because the following B is a hexadecimal digit and would
        // be taken as part of the escape.
        if (line == 3)
            content += "XXX;1;A\x01"
                       "B;;;;;13;52;;1;" +
                       id + ";;\n"; // unknown country, control character
        else if (line == 1030)
            content += "DEU;x;P;;;;;13;52;;1;" + id + ";;\n"; // wrong type
        else if (line == 2050)
            content += "YYY;1;P;;;;;;52;;1;" + id + ";;\n"; // unknown country, no longitude
        else
            content += "DEU;1;P;;;;;13;52;;1;" + id + ";;\n";
    }
    StdCsvHandler handler;
    // Set by hand because Validate, which would count the lines, is not called; it supplies the
    // total in the progress messages.
    handler.m_numberOfLines = 2101;
    InputStreamMemory in(content);
    PoiCsvImport::Result result;
    PoiCsvImport::ParseStandardRows(handler, in, result);
    EXPECT_FALSE(result.readFailed);
    EXPECT_EQ(result.lines, 2101u);
    EXPECT_EQ(result.poisCreated, 2098u);
    EXPECT_EQ(result.rowsRejected, 2u);

    std::vector<std::string> noted;
    // Keeps only warnings, errors and progress lines; rfind with position 0 tests whether the line
    // begins with the text.
    for (const std::string& l : log.lines)
        if (l.rfind("Warning", 0) == 0 || l.rfind("ERROR", 0) == 0 || l.rfind("...", 0) == 0)
            noted.push_back(l);
    const std::vector<std::string> expected = {
        "Warning: Unknown country code 'XXX' in line 3, the POI has no country!",
        "Warning: Control characters removed from column 'Name' in line 3!",
        "...1000 of 2101 lines imported",
        "ERROR: Wrong type in line 1030! No POI created!",
        "...2000 of 2101 lines imported",
        "Warning: Unknown country code 'YYY' in line 2050, the POI has no country!",
        "ERROR: mandatory column 'Longitude' in line 2050 is missing! No POI created!",
    };
    EXPECT_EQ(noted, expected);
    EXPECT_TRUE(log.Contains("2101 lines processed"));
    EXPECT_TRUE(log.Contains("2098 POIs created"));

    const auto pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 2098u);
    int32_t previous = 0;
    for (const DbPOI& p : pois) {
        // Strictly rising source ids rule out both a changed order and a row stored twice. The
        // start value 0 lies below the first id, 2.
        EXPECT_GT(p.m_sourceID, previous); // object ids in the order of the lines
        EXPECT_NE(p.m_sourceID, 1030);
        EXPECT_NE(p.m_sourceID, 2050);
        previous = p.m_sourceID;
    }
    EXPECT_EQ(pois[0].m_sourceID, 2);
    EXPECT_EQ(pois[1].m_sourceID, 3);
    EXPECT_EQ(pois[1].m_countryCode, 0);
    // The control character is taken out and the letters on either side of it close up.
    EXPECT_EQ(pois[1].m_officialName, "AB");
    EXPECT_EQ(pois[2].m_countryCode, 49);
    EXPECT_EQ(pois.back().m_sourceID, 2101);
}

// The same for the non-standard format, whose country column comes between the name's and the
// later columns' messages.
TEST_F(PoiImportTest, LongNonStandardFileKeepsTheOrderOfMessagesAndPOIs)
{
    std::string content;
    for (int line = 1; line <= 1500; ++line) {
        const std::string id = std::to_string(line);
        if (line == 5)
            content += ";comment\n";
        else if (line == 1200)
            content += "13.4,52.5,Caf\x01"
                       "e,7,XYZ,,,,,,030/12," +
                       id + "\n";
        else if (line == 1300)
            content += "13.4,52.5\n";
        else
            content += "13.4,52.5,P,1,,,,,,,," + id + "\n";
    }
    NonStdCsvHandler handler;
    handler.m_countryCode = 43;
    InputStreamMemory in(content);
    PoiCsvImport::Result result;
    PoiCsvImport::ParseNonStandardRows(handler, in, result);
    EXPECT_EQ(result.lines, 1500u);
    EXPECT_EQ(result.poisCreated, 1498u);
    EXPECT_EQ(result.rowsRejected, 1u);
    EXPECT_EQ(result.telephonesLeftOut, 1u);

    std::vector<std::string> noted;
    for (const std::string& l : log.lines)
        if (l.rfind("Warning", 0) == 0 || l.rfind("ERROR", 0) == 0)
            noted.push_back(l);
    const std::vector<std::string> expected = {
        "Warning: Control characters removed from column 'Name' in line 1200!",
        "Warning: Unknown country code 'XYZ' in line 1200, the country code of the file is used!",
        "Warning: telephone number in line 1200 is incorrect and is left out!",
        "ERROR in line 1300! No POI created!",
    };
    EXPECT_EQ(noted, expected);

    const auto pois = All<DbPOI>();
    ASSERT_EQ(pois.size(), 1498u);
    int32_t previous = 0;
    for (const DbPOI& p : pois) {
        EXPECT_GT(p.m_sourceID, previous); // object ids in the order of the lines
        previous = p.m_sourceID;
    }
    const DbPOI& cafe = pois[1200 - 2]; // lines 1..4 and 6..1199 before it
    EXPECT_EQ(cafe.m_sourceID, 1200);
    EXPECT_EQ(cafe.m_officialName, "CAFE");
    EXPECT_EQ(cafe.m_type, 7);
    EXPECT_EQ(cafe.m_countryCode, 43); // the file's
    EXPECT_TRUE(cafe.m_telephone.empty());
    EXPECT_EQ(pois.back().m_sourceID, 1500);
}

// A stream that fails after handing out a number of bytes.
class FailingStream : public InputStream {
public:
    // failAfter must not exceed the length of data, because Read limits its copy by failAfter
    // alone.
    FailingStream(std::string data, size_t failAfter) : m_data(std::move(data)), m_failAfter(failAfter) {}
    uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override
    {
        bytesRead = 0;
        // The failure comes only with the read after the last permitted byte. The bytes before it
        // are delivered with kStreamOk, so the reader has part of a file in hand when the error
        // arrives.
        if (m_pos >= m_failAfter) {
            return kStreamError;
        }
        // The check above ensures that m_failAfter - m_pos is at least 1, so the unsigned
        // subtraction cannot wrap around.
        const size_t n = std::min<size_t>(size, m_failAfter - m_pos);
        std::memcpy(buffer, m_data.data() + m_pos, n);
        m_pos += n;
        bytesRead = uint32_t(n);
        return kStreamOk;
    }
    uint32_t Flush() override { return kStreamOk; }

private:
    std::string m_data;
    size_t m_failAfter;
    size_t m_pos = 0;
};

TEST_F(PoiImportTest, OpenAndReadFailuresAreFailures)
{
    StdCsvHandler handler;
    PoiCsvImport::Result result;
    EXPECT_FALSE(PoiCsvImport::ParseStandard(handler, MrString("/nonexistent/pois.csv"), result));
    EXPECT_FALSE(result.opened);
    EXPECT_TRUE(log.Contains("Error: Could not open file!"));
    EXPECT_TRUE(log.Contains("POI file: /nonexistent/pois.csv"));
    // The other format must report a file that cannot be opened in the same way, by returning
    // false.
    EXPECT_FALSE(PoiCsvImport::ParseNonStandard(handler, MrString("/nonexistent/pois.csv"), result));

    std::string content = kStdHeader;
    content += "DEU;1;A;;;;;13;52;;1;;;\nDEU;1;B;;;;;13;52;;1;;;\n";
    // The stream breaks off 10 bytes into the first data row, after "DEU;1;A;;;", so the failure
    // comes in the middle of a line.
    FailingStream stream(content, std::strlen(kStdHeader) + 10);
    PoiCsvImport::Result partial;
    PoiCsvImport::ParseStandardRows(handler, stream, partial);
    EXPECT_TRUE(partial.readFailed);

    // A file that is empty or holds only blank lines is no failure: the import returns true and
    // reports 0 POIs, even without a header.
    for (const char* blank : {"", "\n\n"}) {
        const std::string empty = WriteFile("pois-std-empty.csv", blank);
        log.Clear();
        PoiCsvImport::Result none;
        EXPECT_TRUE(PoiCsvImport::ParseStandard(handler, MrString(empty.c_str()), none));
        EXPECT_EQ(none.poisCreated, 0u);
        // The expected number is taken from the result, so the test requires the log and the
        // result to agree without fixing how many lines such a file has.
        EXPECT_TRUE(log.Contains(std::to_string(none.lines) + " lines processed"));
        EXPECT_TRUE(log.Contains("0 POIs created"));
    }

    const std::string path = WriteFile("pois-std-1.csv", std::string(kStdHeader) + "DEU;1;A;;;;;13;52;;1;;;\n");
    PoiCsvImport::Result ok;
    EXPECT_TRUE(PoiCsvImport::ParseStandard(handler, MrString(path.c_str()), ok));
    EXPECT_EQ(ok.poisCreated, 1u);
    EXPECT_EQ(ok.lines, 2u);
}

TEST_F(PoiImportTest, ExtensionColumnCases)
{
    struct Case {
        const char* type;
        std::string content;
        bool created;
        std::vector<uint8_t> bytes; // empty: no extension record
    };
    // A type letter without content is accepted and creates no extension, but a wrong letter is
    // refused even then, and so is content without a letter. Blanks around the letter are ignored,
    // and the digits may be in either case.
    const Case cases[] = {
        {"", "", true, {}},
        {"T", "", true, {}},
        {"B", "", true, {}},
        {" T ", "abc", true, {'a', 'b', 'c'}},
        {"B", "00ff7F", true, {0x00, 0xFF, 0x7F}},
        {"B", "0A1", false, {}},
        {"", "data", false, {}},
        {"b", "", false, {}},
        {"T", std::string(65536, 'x'), false, {}},
    };
    // Numbers the cases for the failure messages; it is not a line of the file, which always has
    // two.
    int line = 1;
    for (const Case& c : cases) {
        // Each case gets a fresh database, so the count and pois[0] belong to that case alone. The
        // calls name ClusterDbTest and so bypass the SetUp of this fixture, which is why the
        // country table is filled again here. The last SetUp is matched by the TearDown that gtest
        // calls after the test.
        ClusterDbTest::TearDown();
        ClusterDbTest::SetUp();
        GlobalHandler().Run();
        const std::string path = WriteFile("pois-std-ext.csv", std::string(kStdHeader) + "DEU;1;A;;;;;13;52;;1;;" +
                                                                   c.type + ";" + c.content + "\n");
        StdCsvHandler handler;
        handler.Parse(MrString(path.c_str()));
        const auto pois = All<DbPOI>();
        // An ASSERT, because the checks below read pois[0], which exists only if the row was
        // imported.
        ASSERT_EQ(pois.size(), c.created ? 1u : 0u) << "case " << line;
        if (c.created && !c.bytes.empty()) {
            EXPECT_EQ(Extension(pois[0]), c.bytes) << "case " << line;
        } else if (c.created) {
            EXPECT_TRUE(pois[0].m_genericExtension.isNull()) << "case " << line;
        }
        ++line;
    }
}

} // namespace
