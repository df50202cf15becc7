// The handler factory of the Navteq data flavour (see Import/HandlerFactoryFD.h).
#pragma once

#include "DbAccess/DbAccessFDNT/DbGeneralFDNT/FeatureProxyFactoryFDNT.h"
#include "Import/HandlerFactoryFD.h"

class HandlerFactoryFDNT : public HandlerFactoryFD {
public:
    // One factory serves one import run: the run's caches of the Navteq proxies start empty.
    HandlerFactoryFDNT();
    ~HandlerFactoryFDNT() override;

    POIHandlerFI* CreatePOIHandler() override;
    const char* FlavourName() const override { return "Navteq"; }

    // The proxy factory the handlers of this flavour are given.
    FeatureProxyFactory* GetFeatureProxyFactory() override { return &m_featureProxyFactory; }

protected:
    // The routing import of this flavour: RoutingGuidanceHandlerFDNT and ManoeuvreBuilderFDNT.
    RoutingGuidanceHandlerFD* CreateRoutingGuidanceHandlerFD() override;
    ManoeuvreBuilderFD* CreateManoeuvreBuilderFD() override;
    // The geocoding import of this flavour: GeocodingHandlerFDNT.
    GeocodingHandlerFI* CreateGeocodingHandlerFI() override;
    // The map drawing of this flavour: MapElementProviderFDNT and the shape factories of
    // MapShapeFactoriesFDNT.h.
    MapElementProviderFD* CreateMapElementProviderFD() override;
    MapEdgeFactoryFD* CreateMapEdgeFactoryFD() override;
    MapPolygonFactoryFD* CreateMapPolygonFactoryFD() override;
    MapPointFactoryFD* CreateMapPointFactoryFD() override;

private:
    FeatureProxyFactoryFDNT m_featureProxyFactory;
};
