// The smallest-unit path of the TeleAtlas flavour (see Import/GeocodingFI/SmallestUnitPathFI.h):
// made from a level-3 (outermost), a level-2 and a level-1 container; the top container stays
// empty. It carries the postal information of its road element and, for North-American paths,
// the locality container.
//
// GetOfficialCodeHierarchy: the hierarchy of the level-3 feature (area or complex feature, from
// the country down), then, unless the path is North-American, a level for the level-2 area (its
// code's text only) and one for the level-1 area (its code as read).
// Two paths are equal when they carry the same postal code and sub-codes (by text), their four
// containers denote the same units and both have no locality container or both have one with the
// same locality.
#pragma once

#include <cstdint>

#include "DbAccess/DbAccessFDTA/AttributeAccess/CompositeAttributesFDTA/CompositeAddressAttributesFDTA.h"
#include "Import/GeocodingFI/SmallestUnitPathFI.h"

class SmallestUnitPathFDTA : public SmallestUnitPathFI {
public:
    SmallestUnitPathFDTA(const AdministrativeContainerFIPtr& level3, const AdministrativeContainerFIPtr& level2,
                         const AdministrativeContainerFIPtr& level1);
    ~SmallestUnitPathFDTA() override;

    void GetOfficialCodeHierarchy(OfficialCodeHierarchy& out) const override;
    bool operator==(const SmallestUnitPathFI& other) const override;
    // Two paths of this flavour compare through the virtual comparison above (without this,
    // C++20's reversed candidates make a == b ambiguous).
    bool operator==(const SmallestUnitPathFDTA& other) const
    {
        return operator==(static_cast<const SmallestUnitPathFI&>(other));
    }
    // Not supported: reports through the base's check and answers false.
    virtual bool MatchesLocality(const SmallestUnitPathFDTA& other) const;

    // The object id of the deepest container's feature, shifted right by 4 bits.
    uint32_t Hash() const;

    // Appends a path with the given level-3 and level-2 units (no level 1) per postal info, with a
    // copy of it; one path without postal info when there is none. The paths share the units.
    static void AppendPaths(const AdministrativeContainerFIPtr& level3, const AdministrativeContainerFIPtr& level2,
                            const VyArray<CompositePostalInfoFDTA>& postalInfos, VyArray<SmallestUnitPathFIPtr>& out);

    void SetPostalInfo(const CompositePostalInfoFDTA& info) { m_postalInfo = info; }
    const CompositePostalInfoFDTA& GetPostalInfo() const { return m_postalInfo; }

    AdministrativeContainerFIPtr m_further;
    uint8_t m_anonymous = 0;
    uint8_t m_northAmerican = 0;
    uint16_t m_priority = 0;
    // An AdministrativeContainerFDTA naming the DbLocality of the path; empty outside North America.
    AdministrativeContainerFIPtr m_locality;

private:
    CompositePostalInfoFDTA m_postalInfo;
};
