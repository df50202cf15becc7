/*
 * Builds the objects that import Navteq data, so that code working through the base factory gets
 * this flavour's handlers. Each create method makes a new object on every call and keeps no
 * pointer to it, so releasing it falls to the receiver.
 */
#include "ImportFD/ImportFDNT/HandlerFactoryFDNT.h"

#include "DbAccess/DbAccessFDNT/AreaFeatureProxyFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/GeocodingHandlerFDNT.h"
#include "ImportFD/ImportFDNT/MapDrawingFDNT/MapElementProviderFDNT.h"
#include "ImportFD/ImportFDNT/MapDrawingFDNT/MapShapeFactoriesFDNT.h"
#include "ImportFD/ImportFDNT/POIFDNT/POIHandlerFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/ManoeuvreBuilderFDNT.h"
#include "ImportFD/ImportFDNT/RoutingGuidanceFDNT/RoutingGuidanceHandlerFDNT.h"

HandlerFactoryFDNT::HandlerFactoryFDNT()
{
    // These caches belong to the proxy class, not to the factory object: creating a second factory
    // during a run would empty them for the run in progress.
    AreaFeatureProxyFDNT::ClearRunCaches();
}

HandlerFactoryFDNT::~HandlerFactoryFDNT() = default;

POIHandlerFI* HandlerFactoryFDNT::CreatePOIHandler()
{
    // The GDF POIs (when switched on) come first; the POI files are read by the base.
    return new POIHandlerFDNT();
}

RoutingGuidanceHandlerFD* HandlerFactoryFDNT::CreateRoutingGuidanceHandlerFD()
{
    return new RoutingGuidanceHandlerFDNT;
}

ManoeuvreBuilderFD* HandlerFactoryFDNT::CreateManoeuvreBuilderFD()
{
    return new ManoeuvreBuilderFDNT;
}

GeocodingHandlerFI* HandlerFactoryFDNT::CreateGeocodingHandlerFI()
{
    return new GeocodingHandlerFDNT;
}

MapElementProviderFD* HandlerFactoryFDNT::CreateMapElementProviderFD()
{
    return new MapElementProviderFDNT;
}

MapEdgeFactoryFD* HandlerFactoryFDNT::CreateMapEdgeFactoryFD()
{
    return new MapEdgeFactoryFDNT;
}

MapPolygonFactoryFD* HandlerFactoryFDNT::CreateMapPolygonFactoryFD()
{
    return new MapPolygonFactoryFDNT;
}

MapPointFactoryFD* HandlerFactoryFDNT::CreateMapPointFactoryFD()
{
    return new MapPointFactoryFDNT;
}
