// The level both flavours put above the country "GBR" in an official code hierarchy: code "9999",
// a virtual administrative "Great Britain" (language "ENG", order 44).
#pragma once

#include "DatabaseInterface/DatabaseGDF/DBHelper/OfficialCodeHierarchy.h"

inline VirtualAdministrative GreatBritainAdministrative()
{
    return VirtualAdministrative(44, GDFName("Great Britain", "ENG"));
}

inline void PrependGreatBritain(OfficialCodeHierarchy& hierarchy)
{
    hierarchy.PrependVirtualLevel(GreatBritainAdministrative(), GDFName("9999", ""));
}
