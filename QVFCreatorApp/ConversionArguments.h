// The three-argument command line of the GUI compiler: input CSV file, output QVF file, log
// file, as "CSV2QVF inputfile.csv outputfile.qvf logfile.txt".
//
// The argument string is in the Windows form (propal::GetCommLine): blanks separate the
// arguments, quotation marks group a name with blanks and are not part of it. The three names
// must end in ".csv", ".qvf" and ".txt" (any letter case), in this order.
#pragma once

#include <string>
#include <vector>

namespace gui {

struct ConversionArguments {
    std::string input;
    std::string output;
    std::string log;
};

// The arguments of the string, quotation marks removed.
std::vector<std::string> SplitArguments(const std::string& arguments);

// True and the three names when the string holds a valid conversion call. Otherwise false;
// then errorLog is the last argument ending in ".txt" (empty when there is none), the file the
// error lines are written to.
bool ParseConversionArguments(const std::string& arguments, ConversionArguments& out, std::string& errorLog);

// The lines shown for a parameter error.
extern const char* const kArgumentErrorLines[3];

} // namespace gui
