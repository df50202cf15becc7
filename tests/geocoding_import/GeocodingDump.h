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
// Alternative areas show their zone and rectangle like order-8 areas. Beyond that, only where
// they are set: an area's valid centre (order-8 areas always show
// theirs, "-" without), population, "capital", "anonymous" and adornment names; a unit's key
// (when not its postal code) and its alternative areas by hierarchy; a street's major and minor id
// once it has a minor id (the street numbering of Navteq data: `street "Ringstrasse" edges [...]
// ids 3/1`); a routing edge's signs, each
// text followed by its attribute letters (d along the edge, r route, e exit number, o official
// name, c compass direction) and text type:
//
//   area ["Springfield"/1/100] hierarchy 840;17;77;12 cluster 1000 centre (1500,500) population 50000 anonymous
//     unit 62701 key 12345670012;12345670013;62701 rect ... clusters [...] alternatives [840;17;-2147483635]
//   edge ... houses [...] signs ["I-55"/1/100:dr0 "Springfield"/1/100:do0]
//
// A name with a phoneme shows it as "text"/language/country~"phoneme"; the extended zip codes of
// Navteq data come last, sorted: extzip 31 "1234 AB" (545000,6858000).
//
// Areas of one parent come in the byte order of their official code hierarchies, units by postal
// code (then by street names), streets by name; a routing edge is written as its two end points,
// the lower one first, with its layer; routing clusters as layer/number; names as
// "text"/language/country. Edges without road name are left out. Administrative clusters come
// by id, then by their first member.

#include <ostream>

void DumpGeocodingTables(std::ostream& out);
