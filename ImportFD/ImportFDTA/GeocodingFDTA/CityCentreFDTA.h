// The city centre of a TeleAtlas administrative, chosen when the hierarchy build creates the
// administrative of an area feature or of an order-8 complex feature.
//
// Candidates are the point features of class 7379 and 8000 that the feature's relationships of a
// code list (CollectNamedCityCentres): each with all official names of the point, its position
// (the first corner of the point's rectangle) and whether it is its country's capital.
//  - An area takes the candidates of the relationships 1016, 1006, 9502 and 1029, in this order.
//    The last candidate with a name equal to the area's name (byte for byte) wins, with its capital
//    flag; without such a name the first candidate (capital unchanged). Without any candidate the
//    centre is the mean of the rectangle corners of the line features the area relates by 1019
//    and 1011 (CalculateGeometricCentre), after the line "Area without 7379 city centre: ..."; when
//    there is none either, "Unable to calc city centre: ..." and no valid centre.
//  - An order-8 complex feature takes the candidates of 1006 only, chosen the same way; without
//    one it logs "Unable to calc city centre of complex Feature Order8: ..." and has no centre.
// The caller clears valid and capital before the call.
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DbGDFStructures.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"
#include "Import/GeocodingFI/NamedCityCentreFI.h"

class AreaFeatureProxyFDTA;
class ComplexFeatureProxyFDTA;

// Appends a candidate per city-centre point of the relationships of the code among uses.
void CollectNamedCityCentres(const dbArray<DbRelationshipUse>& uses, uint16_t relationshipCode,
                             VyArray<NamedCityCentreFI>& candidates);
// The area proxy stands on the area; name is the text of the administrative's first name.
DbCoord& CalculateAreaCityCentre(DbCoord& point, AreaFeatureProxyFDTA& area, const char* name, bool& valid,
                                 bool& capital);
DbCoord& CalculateComplexCityCentre(DbCoord& point, ComplexFeatureProxyFDTA& complex, const char* name, bool& valid,
                                    bool& capital);
// computed tells whether any line feature gave a point; (0, 0) otherwise.
DbCoord& CalculateGeometricCentre(DbCoord& point, AreaFeatureProxyFDTA& area, bool& computed);
