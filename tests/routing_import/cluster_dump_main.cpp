// cluster_dump FILE.dbs: prints the routing tables of a cluster database (see ClusterDump.h).
#include <iostream>

#include "ClusterDump.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: cluster_dump FILE.dbs\n";
        return 2;
    }
    ProDatabase& db = ProDatabase::Cluster();
    if (!db.open(argv[1], dbReadOnly)) {
        std::cerr << "cluster_dump: cannot open " << argv[1] << " as a cluster database\n";
        return 1;
    }
    db.BindRecordClasses();
    DumpRoutingTables(std::cout);
    db.close();
    return 0;
}
