/*
 * Splits a Windows-style argument string at unquoted blanks and accepts it as a conversion call
 * only when exactly three names with the right endings come out. The log file for error lines is
 * picked before the call is checked, so a rejected call can still name a place to report to. The
 * caller's ConversionArguments are filled only on success.
 */
#include "QVFCreatorApp/ConversionArguments.h"

#include <cctype>

namespace gui {

const char* const kArgumentErrorLines[3] = {"Error in parameters!",
                                            "Please type \"CSV2QVF inputfile.csv outputfile.qvf logfile.txt\"",
                                            "You can also use absolute paths to specify the location of the files."};

namespace {

bool EndsWithIgnoringCase(const std::string& text, const char* ending)
{
    const std::string e(ending);
    // The ending must be passed in lower case, since only the text is lowered. A bare ".csv" with
    // no name before it is refused.
    if (text.size() <= e.size())
        return false;
    for (size_t i = 0; i < e.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[text.size() - e.size() + i]);
        if (std::tolower(c) != e[i])
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> SplitArguments(const std::string& arguments)
{
    std::vector<std::string> out;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : arguments) {
        if (c == '"') {
            quoted = !quoted;
            // A quotation mark alone starts an argument, so a pair with nothing between gives an
            // empty argument instead of none.
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument)
                out.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // Stores the last argument, which no blank ends; after an unclosed quotation mark it holds the
    // rest of the string, blanks included.
    if (inArgument)
        out.push_back(current);
    return out;
}

bool ParseConversionArguments(const std::string& arguments, ConversionArguments& out, std::string& errorLog)
{
    const std::vector<std::string> args = SplitArguments(arguments);
    errorLog.clear();
    for (const std::string& a : args) {
        if (EndsWithIgnoringCase(a, ".txt"))
            errorLog = a;
    }
    if (args.size() != 3 || !EndsWithIgnoringCase(args[0], ".csv") || !EndsWithIgnoringCase(args[1], ".qvf") ||
        !EndsWithIgnoringCase(args[2], ".txt"))
        return false;
    out.input = args[0];
    out.output = args[1];
    out.log = args[2];
    errorLog.clear();
    return true;
}

} // namespace gui
