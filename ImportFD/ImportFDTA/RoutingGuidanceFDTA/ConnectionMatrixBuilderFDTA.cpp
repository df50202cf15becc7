/*
 * Tells a turn prohibition from other relationships by its code alone, without reading the
 * relationship record itself.
 */
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ConnectionMatrixBuilderFDTA.h"

ConnectionMatrixBuilderFDTA::~ConnectionMatrixBuilderFDTA() = default;

bool ConnectionMatrixBuilderFDTA::IsProhibitedTurn(const DbRelationshipUse& use)
{
    return use.m_relationshipCode == kProhibitedManoeuvre || use.m_relationshipCode == kCalculatedProhibitedManoeuvre;
}
