// qvf_dump [switches] FILE.qvf...: prints the frame of each QVF map file, annotated, and the
// blocks the switches ask for (see qvf_dump.h); --help tells the switches.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvf_dump.h"

namespace {

// The caller picks the stream: standard output when the help was asked for, standard error after a
// wrong command line.
void Usage(FILE* out)
{
    std::fprintf(out,
                 "usage: qvf_dump [--all | block switches...] FILE.qvf...\n"
                 "Prints the header and the section table of each QVF map file (format version %u), every field\n"
                 "annotated, and the records of the blocks asked for, one record a line (stable text for diff).\n"
                 "A file that is not a map file of this version, or is cut short, is refused before anything is\n"
                 "decoded.\n"
                 "\n"
                 "  --help     this text\n"
                 "  --all      every block below\n",
                 qvftest::kDumpFormatVersion);
    // The block switches come from the same table that main chooses from, so a block added there
    // appears in the help without a change here.
    for (const qvftest::DumpBlock& b : qvftest::DumpBlocks())
        std::fprintf(out, "  %-10s %s\n", b.option, b.description);
    std::fprintf(out, "\n"
                      "Texts are shown in double quotes, their bytes as Latin-1; routing elements as\n"
                      "layer:cluster.index; coordinates in map units; speeds as stored (km/h x 5 / 6).\n"
                      "Exit status: 0 all shown, 1 a block is damaged (the text ends before it), 2 a file refused\n"
                      "or a wrong command line, 3 standard output did not take the text.\n");
}

// Whether everything written to standard output so far reached it; otherwise says so on
// standard error, naming what was being written.
bool Written(const std::string& what)
{
    // Output is buffered, so a full disk may show only when the buffer is flushed. The ferror test
    // also catches a write that failed before this flush.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "qvf_dump: %s cannot be written: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const qvftest::DumpBlock*> blocks;
    std::vector<std::string> files;
    bool all = false, switches = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Help ends the run at once, even after file names or block switches, and no file is
        // opened.
        if (switches && (a == "--help" || a == "-h")) {
            Usage(stdout);
            return Written("the usage text") ? qvftest::kDumpOk : qvftest::kDumpUnwritten;
        }
        // After "--" every argument is a file name, so "qvf_dump -- --pois" opens a file called
        // "--pois".
        if (switches && a == "--") {
            switches = false;
        } else if (switches && a == "--all") {
            // A lone "-" fails the length test and is taken as a file name.
            all = true;
        } else if (switches && a.size() > 1 && a[0] == '-') {
            const qvftest::DumpBlock* b = qvftest::FindDumpBlock(a);
            if (b == nullptr) {
                std::fprintf(stderr, "qvf_dump: unknown switch %s\n", a.c_str());
                Usage(stderr);
                return qvftest::kDumpRefused;
            }
            blocks.push_back(b);
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "qvf_dump: no map file given\n");
        Usage(stderr);
        return qvftest::kDumpRefused;
    }
    // The blocks in the table's order, each once.
    std::vector<const qvftest::DumpBlock*> chosen;
    // Blocks are matched by address, so FindDumpBlock must return pointers into the very table
    // that DumpBlocks gives. Going through the table instead of the switches makes "--pois --pois"
    // print one block.
    for (const qvftest::DumpBlock& b : qvftest::DumpBlocks())
        if (all || std::find(blocks.begin(), blocks.end(), &b) != blocks.end())
            chosen.push_back(&b);
    int status = qvftest::kDumpOk;
    for (const std::string& f : files) {
        std::string text, error;
        const int s = qvftest::DumpMapFile(f, chosen, text, error);
        // The text is written even when the dump failed, since it holds what was decoded before
        // the damage. It is flushed before the error goes to standard error.
        std::fputs(text.c_str(), stdout);
        if (!Written("the dump of " + f))
            return qvftest::kDumpUnwritten;
        if (s != qvftest::kDumpOk)
            std::fprintf(stderr, "qvf_dump: %s\n", error.c_str());
        // The exit status is the highest of all files, and a bad file does not stop the next ones:
        // results 1, 2 and 0 give 2. Only an output failure ends the loop early.
        if (s > status)
            status = s;
    }
    return status;
}
