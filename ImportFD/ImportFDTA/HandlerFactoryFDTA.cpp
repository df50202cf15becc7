/*
 * Supplies the import with the TeleAtlas versions of its handlers, builders and shape factories.
 * Each Create method returns a new object through its base type and keeps no pointer to it, so a
 * second call gives a second, independent object. The constructor also resets state that lives
 * outside the factory.
 */
#include "ImportFD/ImportFDTA/HandlerFactoryFDTA.h"

#include "DbAccess/DbAccessFDTA/AreaFeatureProxyFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/GeocodingHandlerFDTA.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapElementProviderFDTA.h"
#include "ImportFD/ImportFDTA/MapDrawingFDTA/MapShapeFactoriesFDTA.h"
#include "ImportFD/ImportFDTA/POIFDTA/POIHandlerFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/ManoeuvreBuilderFDTA.h"
#include "ImportFD/ImportFDTA/RoutingGuidanceFDTA/RoutingGuidanceHandlerFDTA.h"

HandlerFactoryFDTA::HandlerFactoryFDTA()
{
    // The caches are static, shared by the whole process, so constructing another factory in the
    // middle of a run would empty them for the running import too.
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
