// The smallest-unit path of the Navteq flavour (see Import/GeocodingFI/SmallestUnitPathFI.h):
// a postal-area container (the postal district whose "PS" becomes the unit's zip code; may be
// empty), the level-3 area (order-8), the level-2 area (built-up; may be empty) and the level-1
// area (named area; may be empty).
//
// GetOfficialCodeHierarchy: the hierarchy of the level-3 area up to the country, then a level
// for the level-2 area (its code's text only) and one for the level-1 area (its marked code, so
// that an area reached as level 1 names another administrative than as level 2). Reports name
// the source "SmallestUnitPathFDNT".
#pragma once

#include "Import/GeocodingFI/SmallestUnitPathFI.h"

class SmallestUnitPathFDNT : public SmallestUnitPathFI {
public:
    SmallestUnitPathFDNT(const AdministrativeContainerFIPtr& postalArea, const AdministrativeContainerFIPtr& level3,
                         const AdministrativeContainerFIPtr& level2, const AdministrativeContainerFIPtr& level1);
    ~SmallestUnitPathFDNT() override;

    void GetOfficialCodeHierarchy(OfficialCodeHierarchy& out) const override;
};
