// cluster_dump [--map] FILE.dbs: prints the routing tables of a cluster database (see
// ClusterDump.h), or with --map its map drawing tables (tests/map_drawing_import/MapDump.h).
#include <cstring>
#include <iostream>

#include "ClusterDump.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "tests/map_drawing_import/MapDump.h"

int main(int argc, char** argv)
{
    const bool map = argc == 3 && std::strcmp(argv[1], "--map") == 0;
    if (argc != 2 && !map) {
        std::cerr << "usage: cluster_dump [--map] FILE.dbs\n";
        return 2;
    }
    const char* file = argv[argc - 1];
    ProDatabase& db = ProDatabase::Cluster();
    if (!db.open(file, dbReadOnly)) {
        std::cerr << "cluster_dump: cannot open " << file << " as a cluster database\n";
        return 1;
    }
    db.BindRecordClasses();
    if (map)
        DumpMapTables(std::cout);
    else
        DumpRoutingTables(std::cout);
    db.close();
    return 0;
}
