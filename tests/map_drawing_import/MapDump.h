#pragma once
// Prints the map drawing tables of the open cluster database as stable text: the zoom levels of
// the DbMapConfiguration record, then every map cluster of every level (levels ascending, each
// level's clusters by their id) with its polygons, edges and points in the cluster's order, one
// element per line, references as record numbers. Used by the tool cluster_dump (--map) and by
// the tests.
//
//   zoom levels: 6700/0 2000/0 200/0 44/0 14/0 0/1
//   level 5 cluster 0 #1 zone 1 unit 3 rect (0,1000)-(900,1900) polygons 1 edges 2 points 0
//     polygon #1 type 10 points 4 (10,1010) (10,1090) (90,1090) (90,1010)E
//     edge #1 type 40 name "B2" nametype 1 country 49 points 2 (0,1000) (900,1000)
//     point #1 type 60001 name "Muenchen" capital 0 (450,1450)
// A polygon point is followed by A when it is artificial and E when it ends its ring.

#include <ostream>

void DumpMapTables(std::ostream& out);
