// The abstract factory of the import handlers of one GDF data flavour.
//
// The driver creates one factory per import (Navteq when there is no GDF database, otherwise by
// the GDF database's recorded format), fills its three pointers right after construction and
// calls a create and a release operation around each import step. The factory owns none of the
// three pointed-to objects; a handler returned by a create operation belongs to the caller until
// it is handed back to the matching release operation.
//
// In this build the POI handler of both flavours is the format-independent POIHandlerFI (it
// imports the POI files of the run). The routing and guidance driver is format-independent too;
// a flavour supplies its format-dependent handler, manoeuvre builder and feature proxy factory
// through the three protected creators, and a flavour without them gets no routing handler. So
// does the map drawing driver: a flavour supplies its element provider and its edge, polygon and
// point factories, and a flavour without them gets no map drawing handler. The TMC driver is
// format-independent as well and reads the line features through the flavour's proxy factory: one
// body for both flavours, null for a flavour without proxies. The geocoding driver is the
// flavour's (CreateGeocodingHandlerFI); the factory gives it the country agent of the permanent-ID
// store, the proxy factory and the configuration. A step whose create operation answers null ends
// the import with an "ERROR:" line when it is switched on.
#pragma once

class ClusterDbConfig;
class FeatureProxyFactory;
class GeocodingHandlerFI;
class ManoeuvreBuilderFD;
class MapEdgeFactoryFD;
class MapElementProviderFD;
class MapPointFactoryFD;
class MapPolygonFactoryFD;
class PSTIDProvider;
class MapDrawingHandlerFI;
class POIHandlerFI;
class PSTControl;
class RoutingGuidanceHandlerFD;
class RoutingGuidanceHandlerFI;
class TMCHandlerFI;

class HandlerFactoryFD {
public:
    HandlerFactoryFD() = default;
    HandlerFactoryFD(const HandlerFactoryFD&) = delete;
    HandlerFactoryFD& operator=(const HandlerFactoryFD&) = delete;
    virtual ~HandlerFactoryFD();

    // The format-independent driver wired to the flavour's handler and manoeuvre builder (see
    // above); null when the flavour has none. Asserts first that the cluster database settings,
    // the permanent-ID store controller and the ID provider are set.
    virtual RoutingGuidanceHandlerFI* CreateRoutingGuidanceHandler();
    // Deletes the FD handler, the manoeuvre builder, then the driver; nothing when null.
    virtual void ReleaseRoutingGuidanceHandler(RoutingGuidanceHandlerFI* handler);
    // The flavour's geocoding driver wired as said above; null when the flavour has none.
    virtual GeocodingHandlerFI* CreateGeocodingHandler();
    // Deletes the driver (which deletes its sub-handlers); nothing when null.
    virtual void ReleaseGeocodingHandler(GeocodingHandlerFI* handler);
    // The format-independent driver wired to the flavour's provider and factories (see above);
    // null when the flavour has none. Asserts that the cluster database settings are set.
    virtual MapDrawingHandlerFI* CreateMapDrawingHandler();
    // Deletes the provider, the three factories, then the driver; nothing when null.
    virtual void ReleaseMapDrawingHandler(MapDrawingHandlerFI* handler);
    // The flavour's POI handler; never null. The caller gives it the cluster database settings
    // and the input files.
    virtual POIHandlerFI* CreatePOIHandler() = 0;
    // Deletes the handler; nothing when null.
    virtual void ReleasePOIHandler(POIHandlerFI* handler);
    // The TMC driver with the flavour's proxy factory (given to its exit/entrance handler too)
    // and the cluster database settings; null when the flavour has no proxy factory.
    virtual TMCHandlerFI* CreateTMCHandler();
    // Deletes the handler; nothing when null.
    virtual void ReleaseTMCHandler(TMCHandlerFI* handler);

    void SetPSTControl(PSTControl* control) { m_pstControl = control; }
    void SetIDProvider(PSTIDProvider* provider) { m_idProvider = provider; }
    void SetClusterDbConfig(ClusterDbConfig* config) { m_clusterDbConfig = config; }
    PSTControl* GetPSTControl() const { return m_pstControl; }
    PSTIDProvider* GetIDProvider() const { return m_idProvider; }
    ClusterDbConfig* GetClusterDbConfig() const { return m_clusterDbConfig; }

    // Name of the flavour for messages ("Navteq", "TeleAtlas").
    virtual const char* FlavourName() const = 0;

protected:
    // The flavour's parts of the routing import; null in a flavour without one. The caller
    // owns what it gets.
    virtual RoutingGuidanceHandlerFD* CreateRoutingGuidanceHandlerFD() { return nullptr; }
    virtual ManoeuvreBuilderFD* CreateManoeuvreBuilderFD() { return nullptr; }
    // The flavour's parts of the map drawing import; null in a flavour without one. The caller
    // owns what it gets.
    virtual MapElementProviderFD* CreateMapElementProviderFD() { return nullptr; }
    virtual MapEdgeFactoryFD* CreateMapEdgeFactoryFD() { return nullptr; }
    virtual MapPolygonFactoryFD* CreateMapPolygonFactoryFD() { return nullptr; }
    virtual MapPointFactoryFD* CreateMapPointFactoryFD() { return nullptr; }
    // The flavour's geocoding driver, not yet wired; null in a flavour without one.
    virtual GeocodingHandlerFI* CreateGeocodingHandlerFI() { return nullptr; }
    // The flavour's proxy factory, owned by the factory object; null when it has none.
    virtual FeatureProxyFactory* GetFeatureProxyFactory() { return nullptr; }

    PSTControl* m_pstControl = nullptr;    // null when no GDF database is read
    PSTIDProvider* m_idProvider = nullptr; // the run configuration's IDProvider
    ClusterDbConfig* m_clusterDbConfig = nullptr;
};
