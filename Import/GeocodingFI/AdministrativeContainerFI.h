// One administrative unit as the GDF data defines it: an area feature (kind 1), a complex
// feature (kind 2) or nothing (kind 0). The TeleAtlas flavour derives its own containers and
// uses further kinds (3 to 5) for sub-area containers.
//
// Containers are shared through AdministrativeContainerFIPtr; two pointers denote the same unit
// when they hold the same object or equal containers (SameAdministrativeUnit).
#pragma once

#include <cstdint>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VySmartPtr.h"

class DbAreaFeature;
class DbComplexFeature;

class AdministrativeContainerFI {
public:
    enum Kind : uint32_t { Empty = 0, AreaFeature = 1, ComplexFeature = 2 };

    AdministrativeContainerFI() = default;
    explicit AdministrativeContainerFI(const dbReference<DbAreaFeature>& area)
        : m_areaFeature(area), m_kind(AreaFeature)
    {
    }
    explicit AdministrativeContainerFI(const dbReference<DbComplexFeature>& complex)
        : m_complexFeature(complex), m_kind(ComplexFeature)
    {
    }
    AdministrativeContainerFI(const AdministrativeContainerFI&) = default;
    AdministrativeContainerFI& operator=(const AdministrativeContainerFI&) = default;
    virtual ~AdministrativeContainerFI();

    bool operator==(const AdministrativeContainerFI& other) const
    {
        return m_kind == other.m_kind && m_areaFeature == other.m_areaFeature &&
               m_complexFeature == other.m_complexFeature;
    }
    bool operator!=(const AdministrativeContainerFI& other) const { return !(*this == other); }

    bool HasAreaReference() const { return !m_areaFeature.isNull(); }
    // An area or a complex feature reference.
    bool HasReference() const { return !m_areaFeature.isNull() || !m_complexFeature.isNull(); }

    dbReference<DbAreaFeature> m_areaFeature;
    dbReference<DbComplexFeature> m_complexFeature;
    uint32_t m_kind = Empty;
};

typedef VySmartPtr<AdministrativeContainerFI> AdministrativeContainerFIPtr;

// Both missing, the same object, or two equal containers.
bool SameAdministrativeUnit(const AdministrativeContainerFIPtr& a, const AdministrativeContainerFIPtr& b);
