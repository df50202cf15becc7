// Where one road element lies administratively: four shared containers, the top container and
// the containers of levels 1 to 3 (level 3 the outermost, always present). The line feature
// proxies create the paths; the geocoding import keeps, compares and resolves them into the
// administratives they lead to. Each flavour derives its own path type.
//
// Slots, in order: destructor, IsLevel1Path, IsLevel2Path, IsLevel3Path,
// GetAdministrativeContainer, GetOfficialCodeHierarchy, MatchesAdministrative, operator==. The
// flavour code calls them IsLevel1Unit, IsLevel2Unit, IsLevel3Unit, GetDeepestContainer,
// BuildOfficialCodeHierarchy and calls the top container the postal-area container.
#pragma once

#include "Import/GeocodingFI/AdministrativeContainerFI.h"

class OfficialCodeHierarchy;

class SmallestUnitPathFI {
public:
    SmallestUnitPathFI(const AdministrativeContainerFIPtr& top, const AdministrativeContainerFIPtr& level3,
                       const AdministrativeContainerFIPtr& level2, const AdministrativeContainerFIPtr& level1);
    SmallestUnitPathFI(const SmallestUnitPathFI&) = default;
    SmallestUnitPathFI& operator=(const SmallestUnitPathFI&) = default;
    virtual ~SmallestUnitPathFI();

    // The level-1 container exists and holds an area.
    virtual bool IsLevel1Path() const;
    // No level-1 area, and the level-2 container holds an area.
    virtual bool IsLevel2Path() const;
    // Neither level 1 nor level 2 holds an area.
    virtual bool IsLevel3Path() const;
    // The container of the administrative the path leads to: level 1, 2 or 3 by the tests above.
    virtual AdministrativeContainerFIPtr GetAdministrativeContainer() const;
    // The official codes from the country down to that administrative.
    virtual void GetOfficialCodeHierarchy(OfficialCodeHierarchy& out) const = 0;
    // Not available in the base: reported through the assertion handler, false.
    virtual bool MatchesAdministrative(const SmallestUnitPathFI& other) const;
    // All four containers denote the same units (both missing counts as the same).
    virtual bool operator==(const SmallestUnitPathFI& other) const;

    const AdministrativeContainerFIPtr& GetTopContainer() const { return m_top; }
    const AdministrativeContainerFIPtr& GetLevel1Container() const { return m_level1; }
    const AdministrativeContainerFIPtr& GetLevel2Container() const { return m_level2; }
    const AdministrativeContainerFIPtr& GetLevel3Container() const { return m_level3; }

protected:
    AdministrativeContainerFIPtr m_top;
    AdministrativeContainerFIPtr m_level1;
    AdministrativeContainerFIPtr m_level2;
    AdministrativeContainerFIPtr m_level3;

private:
    // The level tests need a level-3 container with a reference; reported otherwise.
    void CheckLevel3(int line) const;
};

typedef VySmartPtr<SmallestUnitPathFI> SmallestUnitPathFIPtr;
