// The POI import of Navteq data: every GDF point feature whose feature class has a POI type
// resolver (POITypeResolverManagerFDNT) becomes one DbPOI of the cluster database, with the
// virtual POIs its areas call for, before the POIs of the other sources are read
// (POIHandlerFI::Run). The twin of POIHandlerFDTA, which see for what both share.
//
// Per point feature, in stream order (only those overlapping the import rectangle when it is
// switched on):
//  - position: the first corner of the point's rectangle, which must be a single point (reported
//    at lines 185 and 186 otherwise; the first corner is taken all the same); export zone;
//  - official name ("ON"), street ("11"), house number ("10"), telephone ("TL"), national
//    importance ("IM") as Latin-1 texts; brand ("BN"), chain number ("%C") and food type ("$O")
//    for the resolver; no city name;
//  - for each relationship of the point, in order:
//      1022 (road, ...): routing edge and country of the road; the relationship must have two
//        parts, a line first (reported at lines 262 and 263, then skipped); the road's ISO code
//        must name exactly one country (line 277; none leaves the country as it was, several
//        give the first);
//      1006, 1016, 9906 (area, ...): the area must come first of two parts (lines 236 and 237,
//        then skipped); its administrative is the one filed under the area's official code
//        hierarchy (for a built-up area without one of its own, that of its parent level; several:
//        reported at line 81, none taken). The first area with an administrative picks the POI
//        administrative handler by that administrative's country (POIAdminHandlerFDNT.h), which
//        then serves every area of the point, told whether the relationship carries "&V" 1 (the
//        area wants a virtual POI). An area without administrative is logged ("WARNING: Cannot
//        find administrative <name> (<hierarchy>) in cluster db (AF ID <id>, FCC <class>) !";
//        an area without official name is reported at line 104 and logged with an empty name)
//        and, without "&V", names the area in the "POI has no admin" line;
//  - type from the resolver (name, brand, chain number, country id, food type);
//  - a POI without administrative is logged ("POI has no admin (type=%d, name=%s, city=%s)") and
//    written all the same;
//  - the street name only when the POI has no routing edge (an empty text when it has none);
//  - then each virtual POI the handler made takes the POI's type, zone and country and names the
//    POI as its target.
// The POIs are written through PendingPOIs (Import/POIFI/PendingPOIs.h) in stream order, the
// virtual POIs of a point just before its real POI (the ids single inserts in the order of their
// making would give): into the import's staging, which writes every row once with its cluster,
// or, with the store or hotel list on, straight into the table (POIHandlerFI::Run). The point
// features are streamed through a connection of their own without the memory map of the GDF file
// (DbStreamedReads).
// Result: false, after an "ERROR:" line, when the databases fail; nothing of a failed import is
// committed (the POI step ends and the driver closes the cluster database).
//
// Slot names: AssignAdministrative = AssignAdministrativeFromArea (POIAdminHandlerFI.h).
#pragma once

#include <cstdint>
#include <string>

#include "Import/POIFI/POIHandlerFI.h"

class DbAdministrative;
class DbAreaFeature;
class POIAdminHandlerFI;
template <class T> class dbCursor;

class POIHandlerFDNT : public POIHandlerFI {
public:
    bool ImportGdfPOIs() override;

    // The administrative of the area the cursor stands on (null when none), its name for the log
    // when there is none, and whether it is an alternative area. Returns handler, or, when it is
    // null, a new handler for the administrative's country (null without administrative).
    static POIAdminHandlerFI* FindAreaAdministrative(dbCursor<DbAreaFeature>& area,
                                                     dbReference<DbAdministrative>& administrative, std::string& name,
                                                     bool& alternative, POIAdminHandlerFI* handler);
    // The same without choosing a handler: country gets the internal id of the administrative's
    // country (0 when there is none). False when the cursor stands on no record.
    static bool LookUpAreaAdministrative(dbCursor<DbAreaFeature>& area, dbReference<DbAdministrative>& administrative,
                                         std::string& name, bool& alternative, uint8_t& country);
};
