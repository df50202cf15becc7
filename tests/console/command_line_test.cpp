// The command line of the console compiler, in-process: the input-file pass, the switch pass,
// what Configure copies into the run configuration, the usage text and the validation switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Configuration/AppConfig.h"
#include "Configuration/QVFCreator.h"
#include "QVFCreatorCustomerApp/CustomerApp.h"
#include "console_test_support.h"

namespace {

// One expected entry of GetInputFiles. The file goes through Expand before the comparison, so "A"
// is compared as the full path of a.csv, while type and country must match as they stand.
struct Input {
    std::string file; // "A", "B" or a literal path
    uint32_t type;
    uint32_t country;
};

struct InputCase {
    const char* name;
    std::vector<std::string> args; // "A" and "B" stand for two existing files, "D" for a folder
    std::vector<Input> inputs;
    // An empty list is a check too: the log may then hold nothing beyond the two version lines.
    std::vector<std::string> messages; // lines that must appear
};

// gtest builds a new fixture object for each test, so the files are fresh per test but shared by
// the rows of one table. Rows must therefore leave a, b and dir as they are.
class CommandLine : public ::testing::Test {
protected:
    ScratchFolder scratch;
    std::string a, b, dir;
    void SetUp() override
    {
        a = scratch.Write("a.csv", "x\n");
        b = scratch.Write("b.csv", "y\n");
        // The folder carries a file-like name, so that its being a directory, not its name, is
        // what the program has to notice.
        dir = scratch.File("folder.csv");
        std::filesystem::create_directory(dir);
    }
    // Replaces a placeholder letter only as the first character and keeps the rest: "A,400,49"
    // becomes the path of a.csv followed by ",400,49". A literal argument in a table must not
    // begin with A, B or D, or it would be rewritten; "nothere.csv" passes unchanged.
    std::string Expand(const std::string& s) const
    {
        std::string out;
        for (char c : s) {
            // An empty out means that no character has been copied yet. The inserted path makes it
            // non-empty, so later capital letters stay literal.
            if (c == 'A' && out.empty())
                out += a;
            else if (c == 'B' && out.empty())
                out += b;
            else if (c == 'D' && out.empty())
                out += dir;
            else
                out += c;
        }
        return out;
    }
    std::vector<std::string> ExpandAll(const std::vector<std::string>& args) const
    {
        std::vector<std::string> out;
        for (const std::string& s : args)
            out.push_back(s.empty() || s[0] == '-' ? s : Expand(s));
        return out;
    }
};

// Both newlines belong to the text. CapturedLog compares whole logged strings, so an expectation
// without them would not match.
const char* kMissingValue = "\nThe parameter for switch \"%s\" was not found!\n";

// The fixed text takes 44 characters, so the buffer has room for a switch of up to 83; snprintf
// would cut a longer one.
std::string MissingValue(const char* sw)
{
    char buf[128];
    std::snprintf(buf, sizeof(buf), kMissingValue, sw);
    return buf;
}

// Only the constructor runs here. It already fills the input list and logs the messages, so
// neither Configure nor Execute is needed.
TEST_F(CommandLine, InputFilePassTable)
{
    const std::string wrongType = "Wrong type, using default value 0 from now on.";
    const std::string wrongCountry = "Wrong country code, using default value 0 from now on.";
    // The two spaces before "from" are part of the expected line and must stay, as lines are
    // compared exactly.
    const std::string wrongBoth =
        "Wrong type or country code, using default value 0 (type) and 0 (country code)  from now on.";
    // The limits are inclusive: 65536 and 255 pass. One number out of range resets both, so
    // "A,65537,1" gives type 0 and country 0 although 1 is valid. An empty field resets just
    // itself: "A,,5" keeps country 5. Text such as "abc" becomes 0 without a warning, and a type
    // with no second comma is ignored. A third comma rejects the whole entry. For "-i -o x.qvf"
    // two messages are expected, one from each pass over the arguments.
    const std::vector<InputCase> cases = {
        {"plain file", {"-i", "A"}, {{"A", 0, 0}}, {}},
        {"type and country", {"-i", "A,400,49"}, {{"A", 400, 49}}, {}},
        {"type without country is dropped", {"-i", "A,400"}, {{"A", 0, 0}}, {}},
        {"trailing comma", {"-i", "A,"}, {{"A", 0, 0}}, {}},
        {"empty type", {"-i", "A,,5"}, {{"A", 0, 5}}, {wrongType}},
        {"empty country", {"-i", "A,5,"}, {{"A", 5, 0}}, {wrongCountry}},
        {"upper limits", {"-i", "A,65536,255"}, {{"A", 65536, 255}}, {}},
        {"type above limit", {"-i", "A,65537,1"}, {{"A", 0, 0}}, {wrongBoth}},
        {"country above limit", {"-i", "A,1,256"}, {{"A", 0, 0}}, {wrongBoth}},
        {"negative type", {"-i", "A,-5,3"}, {{"A", 0, 0}}, {wrongBoth}},
        {"huge type", {"-i", "A,99999999999,3"}, {{"A", 0, 0}}, {wrongBoth}},
        {"not numbers", {"-i", "A,abc,xyz"}, {{"A", 0, 0}}, {}},
        {"three commas", {"-i", "A,1,2,3"}, {}, {"Error in Type or CountryCode"}},
        {"missing file", {"-i", "nothere.csv"}, {}, {"File not found!\n"}},
        {"missing file with type", {"-i", "nothere.csv,1,2"}, {}, {"File not found!\n"}},
        {"empty file name", {"-i", ",1,2"}, {}, {"File not found!\n"}},
        {"a folder is no input file", {"-i", "D"}, {}, {"File not found!\n"}},
        {"two files in order", {"-i", "A", "-i", "B,7,33"}, {{"A", 0, 0}, {"B", 7, 33}}, {}},
        {"upper-case -I", {"-I", "A"}, {{"A", 0, 0}}, {}},
        {"-i as last argument", {"-i"}, {}, {MissingValue("-i")}},
        {"-i followed by a switch", {"-i", "-o", "x.qvf"}, {}, {"File not found!\n", MissingValue("-i")}},
        {"switch pass stops, input pass does not", {"-o", "-w", "0", "-i", "A"}, {{"A", 0, 0}}, {MissingValue("-o")}},
        {"unknown switch", {"-x", "1", "-i", "A"}, {{"A", 0, 0}}, {"Fatal error: unknown switch -x\n"}},
        {"values and stray words ignored", {"stray", "-i", "A", "word"}, {{"A", 0, 0}}, {}},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the app, whose constructor logs the lines checked below.
        CapturedLog log;
        CustomerApp app(ExpandAll(c.args), scratch.File("db.dbs"));
        const auto& files = app.GetInputFiles();
        // ASSERT rather than EXPECT, because the loop below indexes files by the expected count. A
        // failure leaves the whole test, so later rows do not run.
        ASSERT_EQ(static_cast<size_t>(files.GetSize()), c.inputs.size());
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            EXPECT_EQ(files[i].m_fileName.ToUtf8(), Expand(c.inputs[i].file));
            EXPECT_EQ(files[i].m_type, c.inputs[i].type);
            EXPECT_EQ(files[i].m_countryCode, c.inputs[i].country);
        }
        for (const std::string& m : c.messages)
            EXPECT_TRUE(log.Contains(m)) << "missing line: " << m;
        // The versions open every run.
        ASSERT_GE(log.Lines().size(), 2u);
        EXPECT_EQ(log.Lines()[0], "QVFCreatorCustomerApp version: 106.0");
        EXPECT_EQ(log.Lines()[1], "Supported QVF version: 36");
        // Cases without expected messages must not warn.
        if (c.messages.empty()) {
            // Exactly the two version lines, which catches a warning that the row did not
            // announce.
            EXPECT_EQ(log.Lines().size(), 2u);
        }
    }
}

struct SwitchCase {
    const char* name;
    std::vector<std::string> args;
    // Switch and value, both compared with their case as given.
    std::vector<std::pair<std::string, std::string>> present;
    std::vector<std::string> absent;
};

// The arguments are passed without Expand, because only the stored strings matter here. Names such
// as "a" need not exist, and the log is captured but not checked.
TEST_F(CommandLine, SwitchPassTable)
{
    // Recognising a switch ignores case, but storing it does not: "-O" is found under "-O" and not
    // under "-o". A switch in the place of a value stops the pass, so in "-w 2 -o -ma 3 -mi 4"
    // only -w is kept and the valid pairs after -o are lost. With a repeated switch the last value
    // stays.
    const std::vector<SwitchCase> cases = {
        {"all switches",
         {"-o", "x.qvf", "-w", "3", "-vs", "f", "-v", "g", "-ma", "1", "-mi", "2", "-mt", "5"},
         {{"-o", "x.qvf"}, {"-w", "3"}, {"-vs", "f"}, {"-v", "g"}, {"-ma", "1"}, {"-mi", "2"}, {"-mt", "5"}},
         {}},
        {"later value replaces earlier", {"-o", "first.qvf", "-o", "second.qvf"}, {{"-o", "second.qvf"}}, {}},
        {"kept as typed", {"-O", "x.qvf"}, {{"-O", "x.qvf"}}, {"-o"}},
        {"unknown switch not stored", {"-x", "1", "-w", "2"}, {{"-w", "2"}}, {"-x"}},
        {"last switch without value", {"-w", "2", "-o"}, {{"-w", "2"}}, {"-o"}},
        {"switch followed by switch ends the pass",
         {"-w", "2", "-o", "-ma", "3", "-mi", "4"},
         {{"-w", "2"}},
         {"-o", "-ma", "-mi"}},
        {"-i lands in the table too", {"-i", "a", "-i", "b"}, {{"-i", "b"}}, {}},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        CustomerApp app(c.args, scratch.File("db.dbs"));
        for (const auto& [sw, value] : c.present) {
            const std::string* v = app.FindSwitch(sw);
            // The pointer is dereferenced on the next line, so a missing switch has to end the
            // test here.
            ASSERT_NE(v, nullptr) << sw;
            EXPECT_EQ(*v, value);
        }
        for (const std::string& sw : c.absent)
            EXPECT_EQ(app.FindSwitch(sw), nullptr) << sw;
    }
}

// The whole text must match, not a prefix: "-vsx" gives -1 although it begins with "-vs", and "i"
// without its dash gives -1 too. The function is static, so no app is needed.
TEST(CommandLineSwitches, SwitchIndexIgnoresCase)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"-i", 0},  {"-I", 0},  {"-o", 1},  {"-O", 1},  {"-w", 2},  {"-vs", 3}, {"-VS", 3},   {"-v", 4},
        {"-ma", 5}, {"-Mi", 6}, {"-mt", 7}, {"-mT", 7}, {"-x", -1}, {"-", -1},  {"-vsx", -1}, {"i", -1},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(CustomerApp::GetSwitchIndex(text), index) << text;
}

struct ConfigureCase {
    const char* name;
    std::vector<std::string> args;
    // Expected both as output file and as output folder, since Configure puts the same text into
    // the two.
    std::string output;
    int32_t world, major, minor;
    uint32_t masterType;
};

// Each row names the existing file A, because without a usable input Configure would leave the
// configuration untouched and there would be nothing to compare.
TEST_F(CommandLine, ConfigureTable)
{
    // The master type goes into the upper 16 bits and the lower 16 are set: 304 is 0x130, which
    // gives 0x0130FFFF. Leaving out -mt gives plain 0, whereas an unreadable value counts as 0 and
    // gives 0x0000FFFF. Numbers are read up to the first other character, so "7y" is 7. In the
    // last row -o has no value, which ends the switch pass before -w 5, yet the input file is
    // still found.
    const std::vector<ConfigureCase> cases = {
        {"defaults", {"-i", "A"}, "content.qvf", 0, 0, 0, 0},
        {"all values",
         {"-i", "A", "-o", "x.qvf", "-w", "3", "-ma", "2007", "-mi", "4", "-mt", "304"},
         "x.qvf",
         3,
         2007,
         4,
         0x0130FFFFu},
        {"hexadecimal master type", {"-i", "A", "-mt", "0x130"}, "content.qvf", 0, 0, 0, 0x0130FFFFu},
        {"0X is read as decimal", {"-i", "A", "-mt", "0X130"}, "content.qvf", 0, 0, 0, 0x0000FFFFu},
        {"master type not a number", {"-i", "A", "-mt", "abc"}, "content.qvf", 0, 0, 0, 0x0000FFFFu},
        {"numbers that are none", {"-i", "A", "-w", "abc", "-ma", "x", "-mi", "7y"}, "content.qvf", 0, 0, 7, 0},
        {"upper-case -O has no effect", {"-O", "x.qvf", "-i", "A"}, "content.qvf", 0, 0, 0, 0},
        {"pass stopped before -w", {"-o", "-w", "5", "-i", "A"}, "content.qvf", 0, 0, 0, 0},
    };
    for (const ConfigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        CustomerApp app(ExpandAll(c.args), scratch.File("db.dbs"));
        app.Configure();
        AppConfig& config = app.GetConfig();
        const ExportConfig& e = config.GetExportConfig();
        const ClusterDbConfig& cl = config.GetClusterDbConfig();
        EXPECT_EQ(e.GetOutputFile().ToUtf8(), c.output);
        EXPECT_EQ(e.GetOutputFolder().ToUtf8(), c.output);
        EXPECT_EQ(e.m_worldRegion, c.world);
        EXPECT_EQ(e.m_majorContentVersion, c.major);
        EXPECT_EQ(e.m_minorContentVersion, c.minor);
        EXPECT_EQ(e.m_masterType, c.masterType);
        // An app that Configure has not set up holds 0 here, so 2 also proves that the
        // configuration was written.
        EXPECT_EQ(e.action, 2);
        EXPECT_EQ(config.GetClusterDBFileName().ToUtf8(), scratch.File("db.dbs"));
        EXPECT_TRUE(config.CreateClusterDB);
        EXPECT_TRUE(config.ExportQVF);
        EXPECT_FALSE(config.CreateServerSQL);
        EXPECT_FALSE(config.CreatePhonemXML);
        // Import: global and POI steps only; export: the POI block only.
        EXPECT_TRUE(cl.poi && cl.global_elements);
        // The flags are joined with ||, so a single one left on fails the line. The message does
        // not tell which one it was.
        EXPECT_FALSE(cl.routing_guidance || cl.geocoding || cl.geocoding_hierarchy || cl.map || cl.tmc);
        EXPECT_TRUE(cl.delete_existing_db);
        EXPECT_TRUE(e.poi);
        EXPECT_FALSE(e.routing_guidance || e.roadnames || e.geocoding || e.tmc || e.map || e.uk_tmc);
        EXPECT_TRUE(cl.GetGdfDatabaseName().IsEmpty());
        const VyArray<ImportFileSettings> files = cl.GetImportFiles();
        // Guards the access to files[0]. Each row passes A once, so exactly one entry is due.
        ASSERT_EQ(files.GetSize(), 1u);
        EXPECT_EQ(files[0].m_fileName.ToUtf8(), a);
        // Compares addresses: the creator must point at the app's own configuration, not at a
        // copy, so later changes through GetConfig reach it.
        EXPECT_EQ(app.GetCreator().GetConfig(), &config);
    }
}

// The output and the region are given, but the only input does not exist and no -g or validation
// switch follows. Configure must then keep the defaults: the output stays empty instead of
// "x.qvf", and the region stays 0 instead of 3.
TEST_F(CommandLine, ConfigureWithoutInputChangesNothing)
{
    CapturedLog log;
    CustomerApp app({"-o", "x.qvf", "-w", "3", "-i", "nothere.csv"}, scratch.File("db.dbs"));
    app.Configure();
    const AppConfig& config = app.GetConfig();
    EXPECT_EQ(config.GetExportConfig().action, 0);
    EXPECT_TRUE(config.GetExportConfig().GetOutputFile().IsEmpty());
    EXPECT_EQ(config.GetExportConfig().m_worldRegion, 0);
    // This flag is on by default and a POI-only Configure turns it off, so true shows that the
    // import settings were not touched either.
    EXPECT_TRUE(config.GetClusterDbConfig().routing_guidance);
    EXPECT_TRUE(config.GetClusterDBFileName().IsEmpty());
    // Null means that the creator was never given a configuration.
    EXPECT_EQ(app.GetCreator().GetConfig(), nullptr);
}

TEST(CommandLineHelpers, MasterTypeAndNumbers)
{
    // Worked values: "12abc" is read as 12, or 0xC, giving 0x000CFFFF; 65535 fills the upper half
    // as well, giving 0xFFFFFFFF. Only a lower-case "0x" starts a hexadecimal number, so "0X130"
    // yields 0 from its leading digit.
    const std::vector<std::pair<std::string, uint32_t>> masterTypes = {
        {"304", 0x0130FFFFu},   {"0x130", 0x0130FFFFu},  {"0X130", 0x0000FFFFu}, {"0", 0x0000FFFFu},
        {"65535", 0xFFFFFFFFu}, {"0xffff", 0xFFFFFFFFu}, {"12abc", 0x000CFFFFu}, {"", 0x0000FFFFu},
    };
    for (const auto& [text, value] : masterTypes)
        EXPECT_EQ(CustomerApp::MasterTypeFromText(text), value) << text;
    EXPECT_EQ(CustomerApp::ToInt("42"), 42);
    EXPECT_EQ(CustomerApp::ToInt("42,7"), 42);
    EXPECT_EQ(CustomerApp::ToInt("x"), 0);
    // A value too large for 32 bits is held at the maximum instead of wrapping round.
    EXPECT_EQ(CustomerApp::ToInt("99999999999"), INT32_MAX);
    // Commas are counted, not fields, so the empty field between two of them makes no difference.
    EXPECT_EQ(CustomerApp::CountCommas("a,b,,c"), 3);
    EXPECT_TRUE(CustomerApp::IsHexPrefix("0x1"));
    EXPECT_FALSE(CustomerApp::IsHexPrefix("0X1"));
    EXPECT_FALSE(CustomerApp::IsHexPrefix("0"));
}

// The usage text as it must be printed, kept here as its own copy (not taken from the program)
// so that any change to the printed text fails this test.
const std::vector<std::string> kUsage = {
    "Creates a quantised vector format (QVF) file from one or more input files. \n",
    "QVFCreatorCustomerApp [-i source[,type[,country code]]] | [-vs source| -v source] [-o target] [-w worldregion] "
    "[-ma majorversion] [-mi minorversion] [-mt mastertype]\n",
    "\tsource        source file to read (e.g. input.csv)",
    "\ttype          POI type to use if no type is specified",
    "                      in the source file. Only for non ORV CSV file, ",
    "                      see documentation",
    "\tcountry code  Only for non ORVA CSV file, see documentation",
    "\tworld region  The world region to be set in the QVF, see documentation",
    "\ttarget        The resulting QVF (e.g. output.qvf)",
    "\t-i            Use this input file to create a QVF",
    "\t-g            Use this GDF database to create a QVF",
    "\t-o            Specifies the target file",
    "\t-v            Validate input file, which may be of any format",
    "\t-vs           Validate input file, which is a standard ORV CSV file",
    "\t-w            Set this world region in the QVF\n",
    "\t-ma          Set this major content version in the QVF\n",
    "\t-mi          Set this minor content version in the QVF\n",
    "\t-mt          Set this master type in the QVF\n",
    "Examples:\n",
    "QVFCreatorCustomerApp -i c:\\folder\\speedcams.csv -o c:\\folder\\speedcams.qvf -w 0",
    "QVFCreatorCustomerApp -v c:\\folder\\speedcams.csv",
    "QVFCreatorCustomerApp -i c:\\folder\\speedcams.asc,400,49 -o c:\\folder\\speedcams.qvf -w 0 -ma 2007 -mi 4 -mt "
    "304",
};

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    uint32_t code;
};

// The same usage text is expected in each row; the result code tells the cases apart. It is 0 when
// no input was asked for, and 0x40000000 when -i was given but led to no file.
TEST_F(CommandLine, UsageTable)
{
    const std::vector<UsageCase> cases = {
        {"no arguments", {}, 0},
        {"only output switch", {"-o", "x.qvf"}, 0},
        {"unknown switch", {"-x", "1"}, 0},
        {"input asked but not found", {"-i", "nothere.csv"}, 0x40000000u},
        {"input asked with a bad argument", {"-i", "A,1,2,3"}, 0x40000000u},
        {"input switch without value", {"-w", "1", "-i"}, 0x40000000u},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        CustomerApp app(ExpandAll(c.args), scratch.File("db.dbs"));
        app.Configure();
        // Drops the version lines and the warnings logged so far, so that the log can be compared
        // with kUsage as a whole. The listener stays installed.
        log.Clear();
        EXPECT_EQ(app.Execute(), c.code);
        EXPECT_EQ(log.Lines(), kUsage);
    }
}

// The files member is true only for A given with -i. A file named by -v is not imported, so that
// row expects an empty import list.
struct GdfCase {
    const char* name;
    std::vector<std::string> args; // "A" an existing file (POIs), "B" an existing file (GDF)
    bool files;                    // A is a POI file to import
};

// Stops after Configure and checks the flags alone: B holds one line of plain text and is no real
// GDF database. Compared with ConfigureTable, -g turns on the road, geocoding, TMC and map parts,
// and it does so without a POI file as well.
TEST_F(CommandLine, GdfDatabaseAddsTheRoadNetwork)
{
    const std::vector<GdfCase> cases = {
        {"GDF alone", {"-g", "B", "-o", "x.qvf"}, false},
        {"GDF and POIs", {"-i", "A", "-g", "B"}, true},
        {"GDF wins over validation", {"-v", "A", "-g", "B"}, false},
    };
    for (const GdfCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        CustomerApp app(ExpandAll(c.args), scratch.File("db.dbs"));
        app.Configure();
        AppConfig& config = app.GetConfig();
        const ExportConfig& e = config.GetExportConfig();
        const ClusterDbConfig& cl = config.GetClusterDbConfig();
        EXPECT_EQ(cl.GetGdfDatabaseName().ToUtf8(), b);
        EXPECT_TRUE(cl.routing_guidance && cl.global_elements && cl.tmc);
        // The GDF database's own POIs: the POI step and block are always on.
        EXPECT_TRUE(cl.poi && cl.m_importGdfPois);
        // The road names, house numbers and streets come with the geocoding import.
        EXPECT_TRUE(cl.geocoding && cl.geocoding_hierarchy);
        EXPECT_TRUE(cl.map && cl.m_mapFromGdf);
        // A flavour without a geocoding or map drawing import leaves that step out under -g.
        EXPECT_TRUE(cl.m_leaveOutMissingImports);
        EXPECT_TRUE(e.routing_guidance && e.roadnames && e.map);
        EXPECT_TRUE(e.poi);
        // The geocoding block comes with the geocoding import, its TMC part with it; the pay-TMC
        // and CA_Lite alias options keep their defaults (off).
        EXPECT_TRUE(e.geocoding && e.tmc);
        EXPECT_FALSE(e.GetPayTmc() || e.GetFrenchCALiteAlias());
        EXPECT_EQ(e.action, 2);
        EXPECT_EQ(app.GetCreator().GetConfig(), &config);
        // With -g an empty import list is allowed, unlike a run without it, where Configure needs
        // a file.
        EXPECT_EQ(cl.GetImportFiles().GetSize(), c.files ? 1u : 0u);
    }
}

// An existing file for -i or -vs does not help: once -g names something unreadable, the result is
// 0x40000000 and the usage text.
TEST_F(CommandLine, UnreadableGdfDatabase)
{
    const std::vector<std::vector<std::string>> cases = {
        {"-g", "nothere.db"}, {"-g", "D"}, {"-i", "A", "-g", "nothere.db"}, {"-vs", "A", "-g", "nothere.db"}};
    // The database is the last argument of each row, which is why args.back() serves both as the
    // trace text and as the expected name.
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        CapturedLog log;
        CustomerApp app(ExpandAll(args), scratch.File("db.dbs"));
        app.Configure();
        // The message about the database comes from Execute, so it survives this Clear. For an
        // input file the constructor has already logged it.
        log.Clear();
        EXPECT_EQ(app.Execute(), 0x40000000u);
        const std::string gdf = Expand(args.back());
        std::vector<std::string> expected = {
            "File not found!\n",
            "GDF database: " + gdf + (gdf == dir ? " (not a regular file)" : " (No such file or directory)")};
        // The usage text must follow the two error lines directly, as the whole log is compared in
        // order.
        expected.insert(expected.end(), kUsage.begin(), kUsage.end());
        EXPECT_EQ(log.Lines(), expected);
    }
}

// The log is not cleared between the steps, because an input file is reported by the constructor
// and a GDF database by Execute.
TEST_F(CommandLine, TheLineAfterFileNotFoundNamesTheFile)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string named; // the line right after "File not found!\n"
    };
    // An input file is named without its type and country: "nothere.csv,1,2" is reported as
    // "nothere.csv". An empty name leaves two spaces in the line.
    const std::vector<Case> cases = {
        {"missing input file", {"-i", "nothere.csv,1,2"}, "Input file: nothere.csv (No such file or directory)"},
        {"input file without name", {"-i", ",1,2"}, "Input file:  (no file name given)"},
        {"a folder as input file", {"-i", "D"}, "Input file: " + dir + " (not a regular file)"},
        {"missing GDF database", {"-g", "nothere.db"}, "GDF database: nothere.db (No such file or directory)"},
        {"a folder as GDF database", {"-g", "D"}, "GDF database: " + dir + " (not a regular file)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        CustomerApp app(ExpandAll(c.args), scratch.File("db.dbs"));
        app.Configure();
        app.Execute();
        const std::vector<std::string>& lines = log.Lines();
        const auto at = std::find(lines.begin(), lines.end(), "File not found!\n");
        ASSERT_NE(at, lines.end());
        // Checked before the dereference below, in case the message was the last line logged.
        ASSERT_NE(at + 1, lines.end());
        EXPECT_EQ(*(at + 1), c.named);
    }
}

// Source and target are the same existing file. Execute must refuse with 0x40000000, and the
// message names the path twice, first as target and then as input.
TEST_F(CommandLine, TargetIsNotTheGdfDatabase)
{
    CapturedLog log;
    CustomerApp app(ExpandAll({"-g", "B", "-o", "B"}), scratch.File("db.dbs"));
    app.Configure();
    EXPECT_EQ(app.Execute(), 0x40000000u);
    EXPECT_TRUE(log.Contains("ERROR: The target " + b + " is the input file " + b + "!"));
}

struct ValidationCase {
    const char* name;
    std::vector<std::string> args;
    uint32_t code;
    std::vector<std::string> lines;       // must appear
    std::vector<std::string> absentLines; // must not appear
    // Can be 1 although the code is 0: -v tries the standard format first, logs its failure and
    // then succeeds with the other format.
    int failedCount;                      // number of "Validation Failed!" lines
};

// Uses fixture files from the source tree, so the arguments are complete paths and are not
// expanded.
TEST(CommandLineValidation, ValidationTable)
{
    const std::string valid = Fixture("pois-2-standard-valid.csv");
    const std::string nonStd = Fixture("pois-2-nonstandard-valid.csv");
    const std::string comments = Fixture("pois-nonstandard-comments-only.csv");
    const std::string emptyLon = Fixture("pois-standard-empty-longitude-line-3.csv");
    const std::string missing = Fixture("no-such-file.csv");
    const std::string stdLine = "Validating with ORVA-Standard-Format...";
    const std::string nonStdLine = "Validating with NON-ORVA-Standard-Format...";
    // -vs tests the standard format alone, while -v falls back to the other one, so a file that
    // both reject logs two failures. When both switches are given, -vs decides. A missing -i file
    // is reported but does not change the validation result, which is why the last row expects 0.
    const std::vector<ValidationCase> cases = {
        {"-vs valid", {"-vs", valid}, 0, {stdLine, "File " + valid, "Validation OK!"}, {nonStdLine}, 0},
        {"-vs empty longitude",
         {"-vs", emptyLon},
         0x20700003u,
         {"ERROR: mandatory column 'Longitude' in line 3 is missing!", "Validation Failed!"},
         {nonStdLine},
         1},
        {"-vs never tries the other format", {"-vs", nonStd}, 0x10000000u, {}, {nonStdLine}, 1},
        {"-vs missing file", {"-vs", missing}, 0x30000000u, {"Error: Validation failed! Could not open file!"}, {}, 1},
        {"-vs wins over -v", {"-vs", valid, "-v", comments}, 0, {"Validation OK!"}, {nonStdLine}, 0},
        {"-v standard file", {"-v", valid}, 0, {"Validation OK!"}, {nonStdLine}, 0},
        {"-v other format", {"-v", nonStd}, 0, {nonStdLine, "Validation OK!"}, {}, 1},
        {"-v rejected by both", {"-v", comments}, 0x50000000u, {nonStdLine, "No valid line found in file!"}, {}, 2},
        {"bad input file, then validation",
         {"-i", missing, "-vs", valid},
         0,
         {"File not found!\n", "Validation OK!"},
         {},
         0},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the log and the app, so it is destroyed after them and the folder
        // outlives the app that was given a path in it.
        ScratchFolder scratch;
        CapturedLog log;
        CustomerApp app(c.args, scratch.File("db.dbs"));
        app.Configure();
        EXPECT_EQ(app.Execute(), c.code);
        for (const std::string& l : c.lines)
            EXPECT_TRUE(log.Contains(l)) << "missing line: " << l;
        for (const std::string& l : c.absentLines)
            EXPECT_FALSE(log.Contains(l)) << "unexpected line: " << l;
        EXPECT_EQ(log.Count("Validation Failed!"), c.failedCount);
        // A success is logged once even if -v needed both formats, and never together with an
        // error code.
        EXPECT_EQ(log.Count("Validation OK!"), c.code == 0 ? 1 : 0);
        // "File %s" names the validated file once: the value of -vs, else of -v.
        std::string validated;
        // A value needs a following argument, hence i + 1. For "-vs valid -v comments" the first
        // switch sets the name and -v is skipped because it is no longer empty; had -v come first,
        // -vs would replace it.
        for (size_t i = 0; i + 1 < c.args.size(); ++i) {
            if (c.args[i] == "-vs" || (c.args[i] == "-v" && validated.empty()))
                validated = c.args[i + 1];
        }
        EXPECT_EQ(log.Count("File " + validated), 1);
    }
}

// The status is the top hexadecimal digit: 0x20700003 and 0x20A00005 both give 2. A process exit
// status keeps only the low 8 bits, so passing the code itself would turn 0x20700003 into 3.
TEST(CommandLineResult, ExitStatusIsTheKind)
{
    const std::vector<std::pair<uint32_t, int>> cases = {
        {0, 0},           {0x10000000u, 1}, {0x20700003u, 2}, {0x20A00005u, 2},
        {0x30000000u, 3}, {0x40000000u, 4}, {0x50000000u, 5},
    };
    for (const auto& [code, status] : cases)
        EXPECT_EQ(ProcessExitStatus(code), status) << std::hex << code;
    EXPECT_EQ(ResultCodeLine(0x20700003u), "Exit code: 0x20700003");
}

} // namespace
