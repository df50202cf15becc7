// cluster_dump [--tmc] FILE.dbs: prints the routing tables of a cluster database (see ClusterDump.h),
// or with --tmc its TMC locations and linear references (tests/tmc_import/TmcDump.h).
#include <iostream>
#include <string>

#include "ClusterDump.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "tests/tmc_import/TmcDump.h"

int main(int argc, char** argv)
{
    const bool tmc = argc == 3 && std::string(argv[1]) == "--tmc";
    if (argc != 2 && !tmc) {
        std::cerr << "usage: cluster_dump [--tmc] FILE.dbs\n";
        return 2;
    }
    const char* file = argv[argc - 1];
    ProDatabase& db = ProDatabase::Cluster();
    if (!db.open(file, dbReadOnly)) {
        std::cerr << "cluster_dump: cannot open " << file << " as a cluster database\n";
        return 1;
    }
    db.BindRecordClasses();
    if (tmc)
        DumpTmcTables(std::cout);
    else
        DumpRoutingTables(std::cout);
    db.close();
    return 0;
}
