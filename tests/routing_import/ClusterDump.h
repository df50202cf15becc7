#pragma once
// Prints the routing tables of the open cluster database as stable text: every routing
// cluster, node and edge (with its guidance edges) in record order, references as record
// numbers, one element per line. Used by the tool cluster_dump and by the tests.
//
//   cluster #1 layer 0 number 100 zone 1 country 49 left 0 rect (0,0)-(1000,0) edges [#1] nodes [#1 #2]
//   node #1 (0,0) source 0:4294967297 manoeuvre 1 cluster #1 outside 0 target 0x0 edges [#1] matrix 0
//   edge #1 A #1 B #2 speed 50/50 layer 0 zone 1 country DEU cluster #1 outside 0 target 0x0 clone - opposite -
//     guidance #1 points 2 (0,0) (1000,0) limits 0

#include <ostream>

void DumpRoutingTables(std::ostream& out);
