#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"

#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/GeocodingHandlerFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ManoeuvreBuilderFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingGuidanceHandlerFDTA.h"

HandlerFactoryFDTA::HandlerFactoryFDTA()
{
    AreaFeatureProxyFDTA::ClearSubAreaCaches();
}

HandlerFactoryFDTA::~HandlerFactoryFDTA() = default;

POIHandlerFI* HandlerFactoryFDTA::CreatePOIHandler()
{
    // The POI files of a run are read by the format-independent handler; the flavour adds
    // nothing to it in this build.
    return new POIHandlerFI();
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
