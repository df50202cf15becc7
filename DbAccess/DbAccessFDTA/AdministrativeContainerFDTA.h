// The administrative container of the TeleAtlas flavour: an area (kind 1) or a complex feature
// (kind 2; sub-area containers are re-marked 3 to 5), with two flag bytes and, for the
// North-American locality containers, the object id of a DbLocality record.
#pragma once

#include <cstdint>

#include "DatabaseInterface/DatabaseGDF/DbLocality.h"
#include "Import/GeocodingFI/AdministrativeContainerFI.h"

class AdministrativeContainerFDTA : public AdministrativeContainerFI {
public:
    explicit AdministrativeContainerFDTA(const dbReference<DbAreaFeature>& area) : AdministrativeContainerFI(area) {}
    explicit AdministrativeContainerFDTA(const dbReference<DbComplexFeature>& complex)
        : AdministrativeContainerFI(complex)
    {
    }
    // No feature (kind 0); the locality of the container.
    explicit AdministrativeContainerFDTA(const dbReference<DbLocality>& locality)
        : m_localityRef(uint32_t(locality.getOid()))
    {
    }
    ~AdministrativeContainerFDTA() override;

    // The low byte of the "8D" value of the relationship through which the unit was found.
    uint8_t m_flag1 = 0;
    // Set by no TeleAtlas proxy.
    uint8_t m_flag2 = 0;
    // Object id of a DbLocality; 0 for feature containers.
    uint32_t m_localityRef = 0;
};
