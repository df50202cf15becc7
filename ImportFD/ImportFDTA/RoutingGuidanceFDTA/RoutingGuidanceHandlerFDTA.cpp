/*
 * Supplies the traffic side of a country from the regional settings and gives the base its
 * TeleAtlas connection matrix builder.
 */
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingGuidanceHandlerFDTA.h"

#include "Import/RegionalSettings/RegionalSettingsFD/RegionalSettingsFDTA/RegionalSettingsManagerFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ConnectionMatrixBuilderFDTA.h"

bool ChainFlavourFDTA::LeftHandTraffic(const char* isoCountryCode)
{
    return RegionalSettingsManagerFDTA::Instance().GetSettings(isoCountryCode).m_leftHandTraffic != 0;
}

RoutingGuidanceHandlerFDTA::RoutingGuidanceHandlerFDTA()
{
    // The base deletes this raw pointer, so the destructor here must not.
    m_matrixBuilder = new ConnectionMatrixBuilderFDTA;
}

RoutingGuidanceHandlerFDTA::~RoutingGuidanceHandlerFDTA() = default;
