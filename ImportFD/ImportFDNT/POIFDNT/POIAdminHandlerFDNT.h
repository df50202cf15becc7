// The POI administrative handlers of Navteq data. The Navteq POI import (POIHandlerFDNT.h) hands
// each area relationship of a point (1006, 1016, 9906) whose area has an administrative to one
// handler object, made for the POI's first such area by that area's country:
// USPOIAdminHandler for Puerto Rico (10), the USA (100) and Australia (210), DefaultPOIAdminHandler
// for any other country; the handler serves all areas of that POI, so the order of the point's
// relationships matters. It decides whether the administrative becomes the POI's own
// (m_administrative) or whether the POI also appears, as a virtual POI, in that administrative or
// in the built-up administrative of the same place (DefaultAdminPostProcessorFDNT::
// FindBuiltUpAdministrative).
//
// A virtual POI is a DbPOI with m_virtual set, the administrative and, as position, the centre of
// the administrative's rectangle, appended to the POI's list (VirtualPOIs, POIAdminHandlerFI.h:
// not stored yet); the import completes it (type, zone, country, target) and stores the list just
// before the real POI. "Add one if new": only when no virtual POI of the list has that
// administrative yet.
//
// DefaultPOIAdminHandler::AssignAdministrative (A the area's administrative):
//  - secondary ("&V" 1): an order-8 area, or an area directly below one, adds a virtual POI for
//    its built-up administrative if new; an order-8 area without one adds one for the last child's
//    built-up administrative named like the area; any other area adds one for itself if new;
//  - first real area: it becomes the POI's administrative; unless it is an alternative area, its
//    built-up administrative (and those of its children named like it) join as virtual POIs, and so
//    do those of its anonymous order-8 parent; a non-alternative area sets the real flag;
//  - later areas: with the real flag set, an alternative area adds a virtual POI if new, any other
//    one is logged ("Warning: POI (PF %llu) has >1 real administratives!") and changes nothing;
//    without it, a visible area takes over (the previous administrative becomes a virtual POI if
//    new), an anonymous non-alternative area gives its built-up administratives as above.
//
// USPOIAdminHandler::AssignAdministrative, by the area's feature class (secondary: a virtual POI
// for the area's administrative; every virtual POI of this handler too is added only if new, as a
// second one of an administrative would reach the map file twice):
//  - 3110 (built-up area, once: reported at line 67 otherwise): an anonymous one gives way to its
//    alternative (FindAlternativeOfAnonymousArea: the place's code with bit 31 set below its state,
//    else below its country; none is reported at line 77 and changes nothing); a visible one
//    becomes the POI's administrative, moving an alternative one set before into a virtual POI;
//  - 3120 (named area, an alternative one: line 103 otherwise): the POI's administrative when no
//    built-up or named area came first, else a virtual POI;
//  - 1119 (order-8 area, once: line 124): the POI's administrative when no built-up or named area
//    came first;
//  - any other class: nothing.
//
// Both do nothing in AssignAdministrativeFromFeature (the TeleAtlas slot). Reports name the sources
// "DefaultPOIAdminHandler" and "USPOIAdminHandler".
#pragma once

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseCluster/Geocoding/DbAdministrative.h"
#include "Import/POIFI/POIAdminHandlerFI.h"
#include "VyCommon/Strings/VyString.h"
#include "VyCommon/VyContainer/VyArray.h"

// What both Navteq handlers share: the virtual POIs.
class POIAdminHandlerFDNT : public POIAdminHandlerFI {
public:
    void AssignAdministrativeFromFeature(DbPOI&, const DbPointFeature&) override {}

    // Whether a virtual POI of the list has the administrative.
    static bool HasVirtualPOIFor(const VirtualPOIs& virtualPOIs,
                                 const dbReference<DbAdministrative>& administrative);
    // A new virtual POI of the administrative, appended to the list.
    static void AddVirtualPOI(VirtualPOIs& virtualPOIs,
                              const dbReference<DbAdministrative>& administrative);
    // The same unless the list has one of the administrative.
    static void AddVirtualPOIIfNew(VirtualPOIs& virtualPOIs,
                                   const dbReference<DbAdministrative>& administrative);
};

class DefaultPOIAdminHandler : public POIAdminHandlerFDNT {
public:
    void AssignAdministrative(DbPOI& poi, dbReference<DbAdministrative> administrative,
                              VirtualPOIs& virtualPOIs, bool secondary, const DbPointFeature* point,
                              bool alternative, dbCursor<DbAreaFeature>& area) override;

    // The built-up administrative of the area (with children: also those of its children named
    // like it) becomes the POI's administrative when it has none, else a virtual POI if new.
    static void AssignBuiltUpAdministrative(DbPOI& poi, const DbAdministrative& area,
                                            VirtualPOIs& virtualPOIs, bool withChildren);

private:
    bool m_realAdministrativeSet = false;
};

class USPOIAdminHandler : public POIAdminHandlerFDNT {
public:
    void AssignAdministrative(DbPOI& poi, dbReference<DbAdministrative> administrative,
                              VirtualPOIs& virtualPOIs, bool secondary, const DbPointFeature* point,
                              bool alternative, dbCursor<DbAreaFeature>& area) override;

    // The alternative of an anonymous place (see above); true and result set when found.
    static bool FindAlternativeOfAnonymousArea(const DbAdministrative& area, dbReference<DbAdministrative>& result);
    // The ";"-separated components of the text, in order (an empty text gives one empty one).
    static void SplitHierarchy(const char* text, VyArray<VyString>& components);

private:
    bool m_builtUpDone = false;
    bool m_alternativeDone = false;
    bool m_order8Done = false;
};

// The handler for a POI whose first administrative lies in the country of the numeric id; null
// for 0. The caller deletes it.
POIAdminHandlerFI* CreatePOIAdminHandlerFDNT(uint8_t countryId);
