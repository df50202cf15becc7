#pragma once
// Prints the TMC tables of the open cluster database as stable text: every DbLocationId and
// DbLinearReference in record order, then the location tables whose TMC export is switched on;
// references as record numbers, one element per line (the lists of a location indented below
// it). Used by `cluster_dump --tmc` and by the tests.
//
//   location #1 13/1/1001 type 101 name "Kreuz" coord (1491,11131) line #2 neg - pos #3 rect (0,0)-(1000,0)
//     next 2 [#4>i #5>i #9<]
//     previous 0 []
//     posjunctions [#7> exit 0, #8< entrance 0 clone #7]
//     negjunctions []
//   linear #2 13/1/500 type 101 road "A1" first "Nord" second "Sued" additional ""
//   start 49 13/1
//
// A list entry is the routing edge, '>' for its A-to-B direction or '<', and 'i' for an
// internal location edge; a junction gives its direction, "exit" or "entrance" (or the type
// number), its ramp number and the edge it is a clone of.

#include <ostream>

void DumpTmcTables(std::ostream& out);
