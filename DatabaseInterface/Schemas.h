#pragma once
// The record classes of the two databases, in registration order.

#include "DatabaseInterface/ProDatabase/ProDatabase.h"

// The 16 tables of the GDF source database.
const dbSchema& GDFSchema();
// The 34 tables of the cluster database.
const dbSchema& ClusterSchema();
