/*
 * Holds the administrative position of a road element and picks the container it leads to. The
 * three level tests look for the innermost level that holds an area, and
 * GetAdministrativeContainer returns the container of that level, with level 3 as the fallback.
 */
#include "Import/GeocodingFI/SmallestUnitPathFI.h"

#include "Tailor/AssertionHandler.h"

namespace {

const char* const kSmallestUnitPathFISource = "SmallestUnitPathFI";

bool HoldsArea(const AdministrativeContainerFIPtr& container)
{
    return !container.IsNull() && container->HasAreaReference();
}

} // namespace

// The containers come outermost first, unlike the member order; all have the same type, so a
// mix-up would compile.
SmallestUnitPathFI::SmallestUnitPathFI(const AdministrativeContainerFIPtr& top,
                                       const AdministrativeContainerFIPtr& level3,
                                       const AdministrativeContainerFIPtr& level2,
                                       const AdministrativeContainerFIPtr& level1)
    : m_top(top), m_level1(level1), m_level2(level2), m_level3(level3)
{
}

SmallestUnitPathFI::~SmallestUnitPathFI() = default;

// Only reports; the calling level test keeps its result.
void SmallestUnitPathFI::CheckLevel3(int line) const
{
    if (m_level3.IsNull() || !m_level3->HasReference())
        AssertionFailed(kSmallestUnitPathFISource, line);
}

bool SmallestUnitPathFI::IsLevel1Path() const
{
    if (!HoldsArea(m_level1))
        return false;
    CheckLevel3(73);
    return true;
}

bool SmallestUnitPathFI::IsLevel2Path() const
{
    if (HoldsArea(m_level1) || !HoldsArea(m_level2))
        return false;
    CheckLevel3(91);
    return true;
}

bool SmallestUnitPathFI::IsLevel3Path() const
{
    if (HoldsArea(m_level1) || HoldsArea(m_level2))
        return false;
    CheckLevel3(109);
    return true;
}

AdministrativeContainerFIPtr SmallestUnitPathFI::GetAdministrativeContainer() const
{
    if (IsLevel1Path())
        return m_level1;
    if (IsLevel2Path())
        return m_level2;
    // IsLevel3Path is the exact opposite of the two tests above, so this report needs a derived
    // class that overrides them.
    if (!IsLevel3Path())
        AssertionFailed(kSmallestUnitPathFISource, 127);
    return m_level3;
}

bool SmallestUnitPathFI::MatchesAdministrative(const SmallestUnitPathFI&) const
{
    AssertionFailed(kSmallestUnitPathFISource, 136);
    return false;
}

bool SmallestUnitPathFI::operator==(const SmallestUnitPathFI& other) const
{
    // Level 3 alone would not do: paths may share it and differ further in.
    return SameAdministrativeUnit(m_top, other.m_top) && SameAdministrativeUnit(m_level1, other.m_level1) &&
           SameAdministrativeUnit(m_level2, other.m_level2) && SameAdministrativeUnit(m_level3, other.m_level3);
}
