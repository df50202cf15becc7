#pragma once
// Prints the POIs of the open cluster database as stable text, one POI per line in record order,
// references as record numbers (an administrative also by its hierarchy text), texts quoted. Used
// by the tool cluster_dump (--pois) and the tests.
//
//   poi #5 type 1001 (500,3010) zone 1 country 49 name "Aral" edge #3 street "" house "12a"
//     phone "+49891234" city "Muenchen" postal "" important 1 admin #4 (276;09;9162000) cluster #9
//     virtual 0 target - source - hotel - generic -

#include <ostream>

void DumpPoiTable(std::ostream& out);
