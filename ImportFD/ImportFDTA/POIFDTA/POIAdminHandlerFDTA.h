// The POI administrative handlers of TeleAtlas data. The POI import makes one per POI, by the
// numeric country id the POI took from its road: USPOIAdminHandlerFDTA for Puerto Rico (10),
// the USA (100) and Australia (210), DefaultPOIAdminHandlerFDTA for any other country. Only the
// US handler sets an administrative: the locality (place) that the geocoding import made for the
// road the POI is tied to. The area slot (AssignAdministrative) serves the Navteq import and does
// nothing here.
//
// USPOIAdminHandlerFDTA::AssignAdministrativeFromFeature, for each 1022 relationship of the
// point, in order (a later one that finds an administrative overwrites an earlier one):
//  1. the relationship must be (line, point) (reported at lines 70, 71, 72; another shape is
//     skipped after its report);
//  2. the smallest-unit paths of the line; none, or a first path without locality: next entry;
//  3. key = the first path's official code hierarchy text + ";" + the locality's name key (the
//     key under which the geocoding import filed the locality administrative);
//  4. exactly one DbAdministrative has that m_officialCodeHierarchy (reported at line 104
//     otherwise); several: the first is taken; none: the administrative stays as it was.
#pragma once

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseGDF/DbRelationship.h"
#include "Import/POIFI/POIAdminHandlerFI.h"

class DbRelationshipUse;

class DefaultPOIAdminHandlerFDTA : public POIAdminHandlerFI {
public:
    void AssignAdministrative(DbPOI&, dbReference<DbAdministrative>, VirtualPOIs&, bool,
                              const DbPointFeature*, bool, dbCursor<DbAreaFeature>&) override
    {
    }
    void AssignAdministrativeFromFeature(DbPOI&, const DbPointFeature&) override {}
};

class USPOIAdminHandlerFDTA : public DefaultPOIAdminHandlerFDTA {
public:
    void AssignAdministrativeFromFeature(DbPOI& poi, const DbPointFeature& point) override;
    // The key of the locality administrative of the road: empty when the road has no smallest-unit
    // path or its first path no locality.
    static std::string LocalityKeyOfLine(const dbReference<DbLineFeature>& line);
};

// The administrative handler for a POI of the numeric country id; the caller deletes it.
POIAdminHandlerFI* CreatePOIAdminHandlerFDTA(uint8_t countryId);

// Reads the relationship of a 1022 use of a point feature (which ties a point to its road) and
// checks its shape: two parts, a line feature, then a point feature. A wrong shape is reported
// through the assertion handler at firstLine, firstLine + 1 or firstLine + 2 of the source and
// answers false, as does a relationship that cannot be read. On true, line is the road.
bool ReadPointLineRelationshipFDTA(const DbRelationshipUse& use, const char* source, int firstLine,
                                   dbReference<DbLineFeature>& line);
