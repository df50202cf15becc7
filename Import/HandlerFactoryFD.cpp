#include "Import/HandlerFactoryFD.h"

#include "Import/MapDrawingFD/MapEdgeFactoryFD.h"
#include "Import/MapDrawingFD/MapElementProviderFD.h"
#include "Import/MapDrawingFD/MapPolygonFactoryFD.h"
#include "Import/MapDrawingFI/MapDrawingHandlerFI.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFD.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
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
    RoutingGuidanceHandlerFD* fd = CreateRoutingGuidanceHandlerFD();
    ManoeuvreBuilderFD* manoeuvres = CreateManoeuvreBuilderFD();
    if (fd == nullptr || manoeuvres == nullptr) {
        delete fd;
        delete manoeuvres;
        return nullptr;
    }
    fd->SetClusterDbConfig(m_clusterDbConfig);
    fd->SetFeatureProxyFactory(GetFeatureProxyFactory());
    RoutingGuidanceHandlerFI* driver = new RoutingGuidanceHandlerFI;
    driver->SetFDHandler(fd);
    driver->SetClusterDbConfig(m_clusterDbConfig);
    driver->SetIDProvider(m_idProvider);
    driver->SetManoeuvreBuilder(manoeuvres);
    driver->SetPSTControl(m_pstControl);
    return driver;
}

void HandlerFactoryFD::ReleaseRoutingGuidanceHandler(RoutingGuidanceHandlerFI* handler)
{
    if (handler == nullptr)
        return;
    delete handler->GetFDHandler();
    delete handler->GetManoeuvreBuilder();
    delete handler;
}

// The create operations of the geocoding and TMC steps hand out nothing in this build, so nothing
// can come back: a handler given here was not made by this factory.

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
    MapElementProviderFD* provider = CreateMapElementProviderFD();
    MapEdgeFactoryFD* edges = CreateMapEdgeFactoryFD();
    MapPolygonFactoryFD* polygons = CreateMapPolygonFactoryFD();
    MapPointFactoryFD* points = CreateMapPointFactoryFD();
    if (provider == nullptr || edges == nullptr || polygons == nullptr || points == nullptr) {
        delete provider;
        delete edges;
        delete polygons;
        delete points;
        return nullptr;
    }
    if (m_clusterDbConfig == nullptr)
        AssertionFailed(__FILE__, __LINE__);
    FeatureProxyFactory* proxies = GetFeatureProxyFactory();
    provider->SetClusterDbConfig(m_clusterDbConfig);
    provider->SetFeatureProxyFactory(proxies);
    edges->SetFeatureProxyFactory(proxies);
    polygons->SetFeatureProxyFactory(proxies);
    MapDrawingHandlerFI* driver = new MapDrawingHandlerFI;
    driver->SetClusterDbConfig(m_clusterDbConfig);
    driver->SetElementProvider(provider);
    driver->SetEdgeFactory(edges);
    driver->SetPolygonFactory(polygons);
    driver->SetPointFactory(points);
    driver->SetFeatureProxyFactory(proxies);
    return driver;
}

void HandlerFactoryFD::ReleaseMapDrawingHandler(MapDrawingHandlerFI* handler)
{
    if (handler == nullptr)
        return;
    delete handler->GetElementProvider();
    delete handler->GetEdgeFactory();
    delete handler->GetPolygonFactory();
    delete handler->GetPointFactory();
    delete handler;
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
