#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"

#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/GeocodingHandlerFDTA.h"
#include "ImportFD/ImportFDTA/POIFDTA/POIHandlerFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ManoeuvreBuilderFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingGuidanceHandlerFDTA.h"

HandlerFactoryFDTA::HandlerFactoryFDTA()
{
    AreaFeatureProxyFDTA::ClearSubAreaCaches();
}

HandlerFactoryFDTA::~HandlerFactoryFDTA() = default;

POIHandlerFI* HandlerFactoryFDTA::CreatePOIHandler()
{
    // The TeleAtlas handler adds the POIs of the GDF database to those of the files.
    return new POIHandlerFDTA();
}

RoutingGuidanceHandlerFD* HandlerFactoryFDTA::CreateRoutingGuidanceHandlerFD()
{
    return new RoutingGuidanceHandlerFDTA;
}

ManoeuvreBuilderFD* HandlerFactoryFDTA::CreateManoeuvreBuilderFD()
{
    return new ManoeuvreBuilderFDTA;
}

GeocodingHandlerFI* HandlerFactoryFDTA::CreateGeocodingHandlerFI()
{
    return new GeocodingHandlerFDTA;
}
