// cluster_dump [switches] FILE.dbs: prints the tables of a cluster database as stable text, one
// element per line, references as record numbers. Each part of the database has a switch and a
// function of its own (the table below); without switches every part is printed.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ClusterDump.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

namespace {

struct DumpPart {
    const char* option;
    const char* description;
    void (*dump)(std::ostream& out);
};

// The parts in the order they are printed.
const DumpPart kParts[] = {
    {"--routing", "routing clusters, nodes with their turn matrices, edges with their guidance edges",
     &DumpRoutingTables},
};

void Usage(std::ostream& out)
{
    out << "usage: cluster_dump [switches] FILE.dbs\n"
           "Prints the tables of a cluster database (a run keeps its own with QVF_KEEP_CLUSTER_DB=FILE)\n"
           "as stable text, one element per line, references as record numbers. Without switches every\n"
           "part below is printed.\n"
           "\n"
           "  --help     this text\n";
    for (const DumpPart& p : kParts) {
        char line[256];
        std::snprintf(line, sizeof line, "  %-10s %s\n", p.option, p.description);
        out << line;
    }
    out << "Exit status: 0 printed, 1 the file cannot be opened as a cluster database, 2 a wrong command line.\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const DumpPart*> parts;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        }
        if (a.size() > 1 && a[0] == '-') {
            const DumpPart* found = nullptr;
            for (const DumpPart& p : kParts)
                if (a == p.option)
                    found = &p;
            if (found == nullptr) {
                std::cerr << "cluster_dump: unknown switch " << a << "\n";
                Usage(std::cerr);
                return 2;
            }
            parts.push_back(found);
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 1) {
        std::cerr << "cluster_dump: " << (files.empty() ? "no cluster database given" : "one cluster database at a time")
                  << "\n";
        Usage(std::cerr);
        return 2;
    }
    ProDatabase& db = ProDatabase::Cluster();
    if (!db.open(files[0], dbReadOnly)) {
        std::cerr << "cluster_dump: cannot open " << files[0] << " as a cluster database\n";
        return 1;
    }
    db.BindRecordClasses();
    for (const DumpPart& p : kParts) {
        bool asked = parts.empty();
        for (const DumpPart* q : parts)
            asked = asked || q == &p;
        if (asked)
            p.dump(std::cout);
    }
    db.close();
    return 0;
}
