/*
 * Gives the container's destructor its one definition, outside the header.
 */
#include "DbAccess/DbAccessFDTA/AdministrativeContainerFDTA.h"

AdministrativeContainerFDTA::~AdministrativeContainerFDTA() = default;
