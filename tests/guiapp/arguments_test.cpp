// The three-argument command line: splitting in the Windows form and the checks of the names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QVFCreatorApp/ConversionArguments.h"

namespace {

// Feeds whole command lines to gui::ParseConversionArguments and gui::SplitArguments and compares
// the pieces that come back. The table also fixes which name, if any, receives the error lines of
// a rejected command line: with four names it is the last one, d.txt, not c.txt.
TEST(ConversionArguments, Table)
{
    struct Case {
        const char* line;
        bool valid;
        const char* input;
        const char* output;
        const char* log;
        const char* errorLog;
    };
    const std::vector<Case> cases = {
        {"a.csv b.qvf c.txt", true, "a.csv", "b.qvf", "c.txt", ""},
        {"a.csv  b.qvf   c.txt", true, "a.csv", "b.qvf", "c.txt", ""},
        {"\"my pois.csv\" \"out dir/b.qvf\" c.txt", true, "my pois.csv", "out dir/b.qvf", "c.txt", ""},
        {"/abs/A.CSV /abs/B.Qvf /abs/C.TXT", true, "/abs/A.CSV", "/abs/B.Qvf", "/abs/C.TXT", ""},
        {"a.qvf b.csv c.txt", false, "", "", "", "c.txt"},
        {"a.csv b.qvf", false, "", "", "", ""},
        {"a.csv b.qvf c.log", false, "", "", "", ""},
        {"a.csv b.qvf c.txt d.txt", false, "", "", "", "d.txt"},
        {"a.csv.bak b.qvf c.txt", false, "", "", "", "c.txt"},
        {".csv b.qvf c.txt", false, "", "", "", "c.txt"},
        {"\"\" b.qvf c.txt", false, "", "", "", "c.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        gui::ConversionArguments args;
        // Starts with a stale value, so every row also proves that the parser overwrites it, with
        // an empty string where no log applies.
        std::string errorLog = "old";
        EXPECT_EQ(gui::ParseConversionArguments(c.line, args, errorLog), c.valid);
        EXPECT_EQ(errorLog, c.errorLog);
        if (c.valid) {
            EXPECT_EQ(args.input, c.input);
            EXPECT_EQ(args.output, c.output);
            EXPECT_EQ(args.log, c.log);
        }
    }
}

TEST(ConversionArguments, Splitting)
{
    // Quotes join blanks without ending a word, so fo"u r" becomes "fou r". An empty pair of
    // quotes still counts as an argument, while outer blanks add none.
    EXPECT_EQ(gui::SplitArguments("  one \"two three\" fo\"u r\" \"\"  "),
              (std::vector<std::string>{"one", "two three", "fou r", ""}));
    EXPECT_TRUE(gui::SplitArguments("   ").empty());
}

} // namespace
