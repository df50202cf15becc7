#include "Import/HandlerFactoryFD.h"

#include "Import/POIFI/POIHandlerFI.h"
#include "Tailor/AssertionHandler.h"

HandlerFactoryFD::~HandlerFactoryFD() = default;

RoutingGuidanceHandlerFI* HandlerFactoryFD::CreateRoutingGuidanceHandler()
{
    if (m_clusterDbConfig == nullptr)
        AssertionFailed(__FILE__, __LINE__);
    if (m_pstControl == nullptr)
        AssertionFailed(__FILE__, __LINE__);
    if (m_idProvider == nullptr)
        AssertionFailed(__FILE__, __LINE__);
    return nullptr;
}

// The create operations of the routing, geocoding, map drawing and TMC steps hand out nothing in
// this build, so nothing can come back: a handler given here was not made by this factory.
void HandlerFactoryFD::ReleaseRoutingGuidanceHandler(RoutingGuidanceHandlerFI* handler)
{
    if (handler != nullptr)
        AssertionFailed(__FILE__, __LINE__);
}

GeocodingHandlerFI* HandlerFactoryFD::CreateGeocodingHandler()
{
    return nullptr;
}

void HandlerFactoryFD::ReleaseGeocodingHandler(GeocodingHandlerFI* handler)
{
    if (handler != nullptr)
        AssertionFailed(__FILE__, __LINE__);
}

MapDrawingHandlerFI* HandlerFactoryFD::CreateMapDrawingHandler()
{
    return nullptr;
}

void HandlerFactoryFD::ReleaseMapDrawingHandler(MapDrawingHandlerFI* handler)
{
    if (handler != nullptr)
        AssertionFailed(__FILE__, __LINE__);
}

void HandlerFactoryFD::ReleasePOIHandler(POIHandlerFI* handler)
{
    delete handler;
}

TMCHandlerFI* HandlerFactoryFD::CreateTMCHandler()
{
    return nullptr;
}

void HandlerFactoryFD::ReleaseTMCHandler(TMCHandlerFI* handler)
{
    if (handler != nullptr)
        AssertionFailed(__FILE__, __LINE__);
}
