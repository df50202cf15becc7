/*
 * Decides whether two shared pointers mean the same administrative unit, by identity first, then
 * by content.
 */
#include "Import/GeocodingFI/AdministrativeContainerFI.h"

AdministrativeContainerFI::~AdministrativeContainerFI() = default;

bool SameAdministrativeUnit(const AdministrativeContainerFIPtr& a, const AdministrativeContainerFIPtr& b)
{
    if (a.Get() == b.Get())
        return true;
    return !a.IsNull() && !b.IsNull() && *a == *b;
}
