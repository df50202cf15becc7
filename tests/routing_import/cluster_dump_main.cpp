// cluster_dump [--routing | --tmc | --geocoding | --map] FILE.dbs: prints one part of a cluster
// database as stable text: the routing tables (ClusterDump.h, the default), the TMC locations and
// linear references (tests/tmc_import/TmcDump.h), the address hierarchy
// (tests/geocoding_import/GeocodingDump.h) or the map drawing tables
// (tests/map_drawing_import/MapDump.h).
#include <iostream>
#include <string>

#include "ClusterDump.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "tests/geocoding_import/GeocodingDump.h"
#include "tests/map_drawing_import/MapDump.h"
#include "tests/tmc_import/TmcDump.h"

int main(int argc, char** argv)
{
    void (*dump)(std::ostream&) = DumpRoutingTables;
    if (argc == 3) {
        const std::string part = argv[1];
        if (part == "--routing")
            dump = DumpRoutingTables;
        else if (part == "--tmc")
            dump = DumpTmcTables;
        else if (part == "--geocoding")
            dump = DumpGeocodingTables;
        else if (part == "--map")
            dump = DumpMapTables;
        else
            dump = nullptr;
    }
    if ((argc != 2 && argc != 3) || dump == nullptr) {
        std::cerr << "usage: cluster_dump [--routing | --tmc | --geocoding | --map] FILE.dbs\n";
        return 2;
    }
    const char* file = argv[argc - 1];
    ProDatabase& db = ProDatabase::Cluster();
    if (!db.open(file, dbReadOnly)) {
        std::cerr << "cluster_dump: cannot open " << file << " as a cluster database\n";
        return 1;
    }
    db.BindRecordClasses();
    dump(std::cout);
    db.close();
    return 0;
}
