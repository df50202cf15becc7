/*
 * Builds the import drivers and connects them with the parts that a flavour supplies through its
 * protected creators. A create operation first collects the parts, gives up with null if a needed
 * one is missing, and only then makes the driver and sets its pointers. The matching release
 * operation takes a driver apart again. The configuration, the permanent-ID store and the ID
 * provider are merely passed on, so they must be set before the first create call and outlive the
 * handlers.
 */
#include "Import/HandlerFactoryFD.h"

#include "DatabaseInterface/PermStorImpl/PSTControl.h"
#include "Import/GeocodingFI/GeocodingHandlerFI.h"
#include "Import/MapDrawingFD/MapEdgeFactoryFD.h"
#include "Import/MapDrawingFD/MapElementProviderFD.h"
#include "Import/MapDrawingFD/MapPolygonFactoryFD.h"
#include "Import/MapDrawingFI/MapDrawingHandlerFI.h"
#include "Import/POIFI/POIHandlerFI.h"
#include "Import/RoutingGuidanceFI/ManoeuvreBuilderFD.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFD.h"
#include "Import/RoutingGuidanceFI/RoutingGuidanceHandlerFI.h"
#include "Import/TmcFI/ExitEntranceHandlerFI.h"
#include "Import/TmcFI/TMCHandlerFI.h"
#include "Tailor/AssertionHandler.h"

HandlerFactoryFD::~HandlerFactoryFD() = default;

RoutingGuidanceHandlerFI* HandlerFactoryFD::CreateRoutingGuidanceHandler()
{
    // Each pointer has its own check, so the reported line tells which one is missing.
    if (m_clusterDbConfig == nullptr)
        AssertionFailed(__FILE__, __LINE__);
    if (m_pstControl == nullptr)
        AssertionFailed(__FILE__, __LINE__);
    if (m_idProvider == nullptr)
        AssertionFailed(__FILE__, __LINE__);
    RoutingGuidanceHandlerFD* fd = CreateRoutingGuidanceHandlerFD();
    ManoeuvreBuilderFD* manoeuvres = CreateManoeuvreBuilderFD();
    // Both parts are requested before either is tested, so a flavour that has just one of them
    // must have that one deleted here; deleting the null one does nothing.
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
    // The parts are reached through the driver's pointers, so the driver has to go last. The proxy
    // factory is left alone because it belongs to this object.
    delete handler->GetFDHandler();
    delete handler->GetManoeuvreBuilder();
    delete handler;
}

GeocodingHandlerFI* HandlerFactoryFD::CreateGeocodingHandler()
{
    GeocodingHandlerFI* handler = CreateGeocodingHandlerFI();
    if (handler == nullptr)
        return nullptr;
    // Without a permanent-ID store the handler gets a null country agent; unlike in the routing
    // case, nothing is reported.
    handler->SetCountryAgent(m_pstControl != nullptr ? m_pstControl->GetCountryAgent() : nullptr);
    handler->SetFeatureProxyFactory(GetFeatureProxyFactory());
    handler->SetClusterDbConfig(m_clusterDbConfig);
    return handler;
}

void HandlerFactoryFD::ReleaseGeocodingHandler(GeocodingHandlerFI* handler)
{
    delete handler;
}

MapDrawingHandlerFI* HandlerFactoryFD::CreateMapDrawingHandler()
{
    MapElementProviderFD* provider = CreateMapElementProviderFD();
    MapEdgeFactoryFD* edges = CreateMapEdgeFactoryFD();
    MapPolygonFactoryFD* polygons = CreateMapPolygonFactoryFD();
    MapPointFactoryFD* points = CreateMapPointFactoryFD();
    // All four parts are needed. If, say, only the point factory is missing, the other three are
    // deleted and the caller gets null.
    if (provider == nullptr || edges == nullptr || polygons == nullptr || points == nullptr) {
        delete provider;
        delete edges;
        delete polygons;
        delete points;
        return nullptr;
    }
    if (m_clusterDbConfig == nullptr)
        AssertionFailed(__FILE__, __LINE__);
    // The provider, the edge and polygon factories and the driver share this one proxy factory;
    // the point factory is not given it here.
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
    // As with the routing driver, the parts are fetched from the driver before it is deleted
    // itself.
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
    // The TMC import reads the line features through the flavour's proxies.
    FeatureProxyFactory* proxies = GetFeatureProxyFactory();
    // Tested before the handler is made, so there is nothing to clean up on this way out.
    if (proxies == nullptr)
        return nullptr;
    TMCHandlerFI* handler = new TMCHandlerFI;
    if (handler->GetExitEntranceHandler() == nullptr)
        AssertionFailed(__FILE__, __LINE__);
    handler->SetFeatureProxyFactory(proxies);
    handler->SetClusterDbConfig(m_clusterDbConfig);
    return handler;
}

void HandlerFactoryFD::ReleaseTMCHandler(TMCHandlerFI* handler)
{
    delete handler;
}
