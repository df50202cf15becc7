#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"

#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/GeocodingHandlerFDTA.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapElementProviderFDTA.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapShapeFactoriesFDTA.h"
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

MapElementProviderFD* HandlerFactoryFDTA::CreateMapElementProviderFD()
{
    return new MapElementProviderFDTA;
}

MapEdgeFactoryFD* HandlerFactoryFDTA::CreateMapEdgeFactoryFD()
{
    return new MapEdgeFactoryFDTA;
}

MapPolygonFactoryFD* HandlerFactoryFDTA::CreateMapPolygonFactoryFD()
{
    return new MapPolygonFactoryFDTA;
}

MapPointFactoryFD* HandlerFactoryFDTA::CreateMapPointFactoryFD()
{
    return new MapPointFactoryFDTA;
}

GeocodingHandlerFI* HandlerFactoryFDTA::CreateGeocodingHandlerFI()
{
    return new GeocodingHandlerFDTA;
}
