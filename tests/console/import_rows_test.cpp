// Rows the POI formats allow but the map cannot take as they are: each is imported with one
// warning naming its line, and what was left out is counted on the console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_test_support.h"

namespace {

const char kHeader[] =
    "CountryCode;Type;Name;PostalCode;City;Street;HouseNumber;Longitude;Latitude;Telephone;NationalImportance;"
    "SourceID;ExtentionContentType;ExtentionContent\n";

// An array and not a pointer, so that sizeof counts past the embedded zero byte. The table passes
// sizeof - 1 as the length, which drops only the literal's own terminator. The octal escape ends
// before "f", as that is no octal digit.
const char kNulRow[] = "DEU;5000;Ca\0fe;;;;;13.4;52.5;;0;;;\n";

// A row of the non-standard format from its fields.
std::string Fields(const std::vector<std::string>& fields)
{
    std::string row;
    // The comma goes before each field but the first, so "13.4", "52.5", "Weg" become
    // "13.4,52.5,Weg". Nothing is quoted: a field containing a comma would turn into two.
    for (size_t i = 0; i < fields.size(); ++i)
        row += (i ? "," : "") + fields[i];
    return row + "\n";
}

// What the map must return, not what the row says: names are in capitals and Latin-1, so UTF-8
// "Café" is expected as CAF plus the byte C9. Country 0 means none.
struct Expected {
    std::string name;
    uint8_t country;
    bool important;
    std::string telephone; // empty: the POI has none
};

// One input and its expected outcome. Where spec gives a country, it is the fallback for rows
// whose own code is unknown: with ",400,43" the code XYZ ends up as 43.
struct RowCase {
    const char* name;
    std::string file; // content of the input
    std::string spec; // after the file name in -i ("" or ",type,country")
    std::vector<std::string> lines;
    std::vector<Expected> pois;
};

TEST(ImportRows, RowsAreKeptWithOneWarningTable)
{
    // A std::string, because two character pointers cannot be joined with + in the rows below.
    const std::string h = kHeader;
    // Importance keeps its low 8 bits: 256 and 512 give 0 and clear the flag, 257 gives 1 and sets
    // it. Refused rows are missing from the "POIs created" count, whereas the POI with a name of
    // 110000 characters is counted and dropped later, hence "2 POIs created" with only KLEIN in
    // the map. The euro sign has no Latin-1 code and comes back as a question mark.
    const std::vector<RowCase> cases = {
        {"a plain row for comparison",
         h + "DEU;5000;Cafe;;;;;13.4;52.5;030 123;1;;;\n",
         "",
         {"1 POIs created"},
         {{"CAFE", 49, true, "030 123"}}},
        {"national importance 256 clears the flag",
         h + "DEU;5000;Cafe;;;;;13.4;52.5;;256;;;\n",
         "",
         {"Warning: National importance '256' in line 2 is outside 0..255, its low 8 bits are used!", "1 POIs created"},
         {{"CAFE", 49, false, ""}}},
        {"national importance 257 sets it",
         h + "DEU;5000;Cafe;;;;;13.4;52.5;;257;;;\n",
         "",
         {"Warning: National importance '257' in line 2 is outside 0..255, its low 8 bits are used!"},
         {{"CAFE", 49, true, ""}}},
        {"national importance 512 clears it, non-standard",
         Fields({"13.4", "52.5", "Cafe", "", "DEU", "", "", "", "", "512"}) +
             Fields({"13.5", "52.6", "Bar", "", "DEU", "", "", "", "", "1"}),
         "",
         {"Warning: National importance '512' in line 1 is outside 0..255, its low 8 bits are used!"},
         {{"CAFE", 49, false, ""}, {"BAR", 49, true, ""}}},
        {"an unknown country code, standard",
         h + "XYZ;5000;Cafe;;;;;13.4;52.5;;0;;;\n",
         "",
         {"Warning: Unknown country code 'XYZ' in line 2, the POI has no country!", "1 POIs created"},
         {{"CAFE", 0, false, ""}}},
        {"blanks around a country code, standard",
         h + "DEU ;5000;Cafe;;;;;13.4;52.5;;0;;;\n$AT\t;5000;Bar;;;;;13.5;52.6;;0;;;\n",
         "",
         {"2 POIs created"},
         {{"CAFE", 49, false, ""}, {"BAR", 43, false, ""}}},
        {"an unknown country code, non-standard",
         Fields({"13.4", "52.5", "Cafe", "", "XYZ"}) + Fields({"13.5", "52.6", "Bar", "", "XYZ"}),
         ",400,43",
         {"Warning: Unknown country code 'XYZ' in line 1, the country code of the file is used!",
          "Warning: Unknown country code 'XYZ' in line 2, the country code of the file is used!", "2 POIs created"},
         {{"CAFE", 43, false, ""}, {"BAR", 43, false, ""}}},
        {"an invalid telephone number, non-standard",
         Fields({"13.4", "52.5", "Cafe", "", "DEU", "", "", "", "", "", "030/123"}) +
             Fields({"13.5", "52.6", "Bar", "", "DEU", "", "", "", "", "", "030 123"}),
         "",
         {"Warning: telephone number in line 1 is incorrect and is left out!", "2 POIs created",
          "1 telephone numbers left out"},
         {{"CAFE", 49, false, ""}, {"BAR", 49, false, "030 123"}}},
        {"a valid telephone number the map cannot hold",
         h + "DEU;5000;Cafe;;;;;13.4;52.5;030\t123;0;;;\n",
         "",
         {"Warning: telephone number in line 2 cannot be stored in the map and is left out!",
          "1 telephone numbers left out"},
         {{"CAFE", 49, false, ""}}},
        {"a NUL byte in a name",
         h + std::string(kNulRow, sizeof(kNulRow) - 1),
         "",
         {"Warning: Control characters removed from column 'Name' in line 2!", "1 POIs created"},
         {{"CAFE", 49, false, ""}}},
        {"a POI too big for any cluster",
         h + "DEU;5000;" + std::string(110000, 'A') + ";;;;;13.4;52.5;;0;;;\n" + "DEU;5000;Klein;;;;;13.4;52.5;;0;;;\n",
         "",
         {"2 POIs created", "1 POIs left out: more than a POI cluster can hold"},
         {{"KLEIN", 49, false, ""}}},
        {"a position outside the map is still refused",
         h + "DEU;5000;Weg;;;;;200;52.5;;0;;;\nDEU;5000;Da;;;;;13.4;52.5;;0;;;\n",
         "",
         {"ERROR: position in line 2 is outside the map (longitude -180..180, latitude between -90 and 90)! No POI "
          "created!",
          "1 POIs created", "1 data rows left out (no POI created)"},
         {{"DA", 49, false, ""}}},
        {"a longitude that is no number is refused, standard",
         h + "DEU;5000;Weg;;;;;abc;52.5;;0;;;\nDEU;5000;Da;;;;;13.4;52.5;;0;;;\n",
         "",
         {"ERROR: Longitude 'abc' in line 2 is no number! No POI created!", "1 POIs created"},
         {{"DA", 49, false, ""}}},
        {"a latitude that is no number is refused, non-standard",
         Fields({"13.4", "N52", "Weg"}) + Fields({"13.5", "52.6", "Da"}),
         ",400,49",
         {"ERROR: Latitude 'N52' in line 1 is no number!", "ERROR in line 1! No POI created!", "1 POIs created",
          "1 data rows left out (no POI created)"},
         {{"DA", 49, false, ""}}},
        {"a UTF-8 file with its byte-order mark, non-standard",
         "\xEF\xBB\xBF" + Fields({"13.4", "52.5", "Caf\xC3\xA9"}) + Fields({"13.5", "52.6", "\xE2\x82\xAC Bar"}),
         ",400,49",
         {"2 POIs created"},
         {{"CAF\xC9", 49, false, ""}, {"? BAR", 49, false, ""}}},
        {"a UTF-8 file with its byte-order mark, standard",
         "\xEF\xBB\xBF" + h + "DEU;5000;M\xC3\xBCnchen;;;;;13.4;52.5;;0;;;\n",
         "",
         {"1 POIs created"},
         {{"M\xDCNCHEN", 49, false, ""}}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder temp;
        ScratchFolder work;
        const std::string input = work.Write("pois.csv", c.file);
        // The spec is joined directly to the file name, so type and country reach the program
        // within the one -i argument.
        const ProgramRun run = RunProgram({"-i", input + c.spec, "-o", work.File("out.qvf")}, temp.Path(), work.Path());
        // Each row of the table expects success, including those with a refused data row, since
        // another row of the same file still gives a POI.
        ASSERT_EQ(run.status, 0) << run.LastLine();
        // Checks only that these lines appear. An additional, unexpected warning would not fail
        // the row.
        for (const std::string& l : c.lines)
            EXPECT_TRUE(run.Contains(l)) << "missing: " << l;
        std::vector<MapPoi> pois;
        std::string error;
        ASSERT_TRUE(ReadMapPois(work.File("out.qvf"), pois, error)) << error;
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(pois.size(), c.pois.size());
        // Compared position by position, so the expected POIs must be listed in the order in which
        // the map returns them. In this table that is the order of the input rows.
        for (size_t i = 0; i < pois.size(); ++i) {
            EXPECT_EQ(pois[i].poi.name, c.pois[i].name);
            EXPECT_EQ(pois[i].country, c.pois[i].country);
            EXPECT_EQ(pois[i].poi.nationalImportance, c.pois[i].important);
            // The flag is checked apart from the text: a number that was left out must be absent,
            // not stored as an empty string.
            EXPECT_EQ(pois[i].poi.hasTelephone, !c.pois[i].telephone.empty());
            EXPECT_EQ(pois[i].poi.telephone, c.pois[i].telephone);
        }
    }
}

} // namespace
