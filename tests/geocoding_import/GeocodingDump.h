#pragma once
// Prints the address hierarchy of the open cluster database as stable text: the same database
// gives the same text whatever order its records were written in. Used by `cluster_dump
// --geocoding` and by the tests.
//
//   country "Deutschland" hierarchy 276 cluster -
//     area "Bayern" hierarchy 276;09 cluster 0
//       order8 "Muenchen" hierarchy 276;09;9162000 zone 1 cluster 1000 centre -
//         unit 80331 rect (0,1000)-(2000,2000) clusters [0/100]
//           street "Hauptstrasse" edges [(0,1000)-(1000,1000) (1000,1000)-(2000,1000)]
//   edge (0,1000)-(1000,1000) official ["Hauptstrasse"/1/49] alternate [] info [] route [] exit -
//     streets [Hauptstrasse@80331] units [] houses [L1-9 R2-10]            (one line)
//   admincluster 0 order8 0 alternative 0 members [276;09]
//
// Areas of one parent come in the byte order of their official code hierarchies, units by postal
// code (then by street names), streets by name; a routing edge is written as its two end points,
// the lower one first, with its layer; routing clusters as layer/number; names as
// "text"/language/country. Edges without road name are left out. Administrative clusters come
// by id, then by their first member.

#include <ostream>

void DumpGeocodingTables(std::ostream& out);
