// cluster_dump [--geocoding] FILE.dbs: prints the routing tables of a cluster database (see
// ClusterDump.h), or with --geocoding its address hierarchy (tests/geocoding_import/GeocodingDump.h).
#include <cstring>
#include <iostream>

#include "ClusterDump.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "tests/geocoding_import/GeocodingDump.h"

int main(int argc, char** argv)
{
    const bool geocoding = argc == 3 && std::strcmp(argv[1], "--geocoding") == 0;
    if (argc != 2 && !geocoding) {
        std::cerr << "usage: cluster_dump [--geocoding] FILE.dbs\n";
        return 2;
    }
    const char* file = argv[argc - 1];
    ProDatabase& db = ProDatabase::Cluster();
    if (!db.open(file, dbReadOnly)) {
        std::cerr << "cluster_dump: cannot open " << file << " as a cluster database\n";
        return 1;
    }
    db.BindRecordClasses();
    if (geocoding)
        DumpGeocodingTables(std::cout);
    else
        DumpRoutingTables(std::cout);
    db.close();
    return 0;
}
