// The handler factory of the TeleAtlas data flavour (see Import/HandlerFactoryFD.h).
#pragma once

#include "DbAccess/DbAccessFDTA/DbGeneralFDTA/FeatureProxyFactoryFDTA.h"
#include "Import/HandlerFactoryFD.h"

class HandlerFactoryFDTA : public HandlerFactoryFD {
public:
    // One factory serves one import run: the run's caches of the TeleAtlas proxies start empty.
    HandlerFactoryFDTA();
    ~HandlerFactoryFDTA() override;

    POIHandlerFI* CreatePOIHandler() override;
    const char* FlavourName() const override { return "TeleAtlas"; }

    // The proxy factory the handlers of this flavour are given.
    FeatureProxyFactory* GetFeatureProxyFactory() override { return &m_featureProxyFactory; }

protected:
    // The routing import of this flavour: RoutingGuidanceHandlerFDTA and ManoeuvreBuilderFDTA.
    RoutingGuidanceHandlerFD* CreateRoutingGuidanceHandlerFD() override;
    ManoeuvreBuilderFD* CreateManoeuvreBuilderFD() override;
    // The geocoding import of this flavour: GeocodingHandlerFDTA.
    GeocodingHandlerFI* CreateGeocodingHandlerFI() override;
    // The map drawing of this flavour: MapElementProviderFDTA and the shape factories of
    // MapShapeFactoriesFDTA.h.
    MapElementProviderFD* CreateMapElementProviderFD() override;
    MapEdgeFactoryFD* CreateMapEdgeFactoryFD() override;
    MapPolygonFactoryFD* CreateMapPolygonFactoryFD() override;
    MapPointFactoryFD* CreateMapPointFactoryFD() override;

private:
    FeatureProxyFactoryFDTA m_featureProxyFactory;
};
