// cluster_dump [switches] FILE.dbs: prints parts of a cluster database as stable text, one element
// per line, references as record numbers: the routing tables (ClusterDump.h), the TMC locations and
// linear references (tests/tmc_import/TmcDump.h), the address hierarchy
// (tests/geocoding_import/GeocodingDump.h), the map drawing tables
// (tests/map_drawing_import/MapDump.h), the POIs (tests/teleatlas_pois/PoiDump.h). Each part has
// a switch and a function of its own (the table below); without switches the routing tables are
// printed.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "ClusterDump.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "tests/geocoding_import/GeocodingDump.h"
#include "tests/map_drawing_import/MapDump.h"
#include "tests/teleatlas_pois/PoiDump.h"
#include "tests/tmc_import/TmcDump.h"

namespace {

struct DumpPart {
    const char* option;
    const char* description;
    void (*dump)(std::ostream& out);
};

// The parts in the order they are printed; the first is printed when no switch is given.
const DumpPart kParts[] = {
    {"--routing", "routing clusters, nodes with their turn matrices, edges with their guidance edges",
     &DumpRoutingTables},
    {"--tmc", "TMC locations and linear references, the location tables", &DumpTmcTables},
    {"--geocoding", "the address hierarchy: countries, areas, places, units, streets, edges", &DumpGeocodingTables},
    {"--map", "the zoom levels, each level's map clusters with their polygons, edges and points", &DumpMapTables},
    {"--pois", "the POIs with their types, positions, texts, edges and clusters", &DumpPoiTable},
};

void Usage(std::ostream& out)
{
    out << "usage: cluster_dump [switches] FILE.dbs\n"
           "Prints parts of a cluster database (a run keeps its own with QVF_KEEP_CLUSTER_DB=FILE) as\n"
           "stable text, one element per line, references as record numbers. Without switches the\n"
           "routing tables are printed; several switches print their parts in the order below.\n"
           "\n"
           "  --help       this text\n";
    for (const DumpPart& p : kParts) {
        char line[256];
        std::snprintf(line, sizeof line, "  %-12s %s\n", p.option, p.description);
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
    if (parts.empty())
        parts.push_back(&kParts[0]);
    ProDatabase& db = ProDatabase::Cluster();
    if (!db.open(files[0], dbReadOnly)) {
        std::cerr << "cluster_dump: cannot open " << files[0] << " as a cluster database\n";
        return 1;
    }
    db.BindRecordClasses();
    for (const DumpPart& p : kParts) {
        bool asked = false;
        for (const DumpPart* q : parts)
            asked = asked || q == &p;
        if (asked)
            p.dump(std::cout);
    }
    db.close();
    return 0;
}
