// The interface through which a flavour's GDF POI import sets the administrative area of the POI
// it builds. The import picks one handler object per POI by the POI's country, calls the slot its
// flavour uses and deletes the handler; each flavour leaves the other slot empty.
//
//  - AssignAdministrative: the Navteq flavour, once for every area relationship of the point
//    feature, with the area's administrative record; the handler decides whether it becomes the
//    POI's own administrative or whether the POI also appears, as a virtual POI, in that (or the
//    built-up) administrative. One handler serves all area relationships of one POI.
//  - AssignAdministrativeFromFeature: the TeleAtlas flavour, once per POI, from the point
//    feature's relationships (the roads it is tied to).
//
// Older descriptions of this interface call the two slots AssignAdministrativeFromArea
// (AssignAdministrative here) and AssignAdministrativeFromLine (AssignAdministrativeFromFeature
// here); POITypeResolver::GetFeatureClass is called GetCategory there.
#pragma once

#include <vector>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbAdministrative;
class DbAreaFeature;
class DbPOI;
class DbPointFeature;
template <class T> class dbCursor;

// The virtual POIs made for one point feature, in the order they were made: records not stored
// yet. The import completes them (type, zone, country, the real POI as target) and stores them
// just before the point's real POI, so that they get the ids they would get stored one by one as
// they were made.
using VirtualPOIs = std::vector<DbPOI>;

class POIAdminHandlerFI {
public:
    virtual ~POIAdminHandlerFI() = default;

    // poi: the record being built; administrative: the administrative of the area; virtualPOIs:
    // the virtual POIs made for the point so far (appended to, not stored); secondary: the relationship's
    // attribute flag; point: the point feature (may be null); alternative: the administrative is
    // an alternative one; area: the cursor positioned on the area feature.
    virtual void AssignAdministrative(DbPOI& poi, dbReference<DbAdministrative> administrative,
                                      VirtualPOIs& virtualPOIs, bool secondary,
                                      const DbPointFeature* point, bool alternative, dbCursor<DbAreaFeature>& area) = 0;
    // poi: the record being built; point: its TeleAtlas point feature.
    virtual void AssignAdministrativeFromFeature(DbPOI& poi, const DbPointFeature& point) = 0;
};
