// GeocodingHandlerFDTA: the geocoding driver of the TeleAtlas flavour (the driver itself:
// Import/GeocodingFI/GeocodingHandlerFI.h). Its sub-handlers: HouseNumberHandlerFDTA,
// SignPostHandlerFDTA, AdministrativeHandlerFDTA (with AdministrativePostProcessorFDTA),
// NameWriterFDTA and PhonemHandlerFDTA (TeleAtlas data carry no phonemes: its run does nothing).
//
// A road element of the USA or Canada carries locality paths (the line proxy's North-American
// walk); ProcessNorthAmericanRoadElement gives it the smallest units of its localities
// (AdministrativeHandlerFDTA::GetLocalitySmallestUnits) and, in each unit the routing edge has not
// handled yet, its streets, as the general street builder does. An element whose North-American
// flag is not 1 is reported and skipped.
//
// Slot names, this name first: ProcessNorthAmericanRoadElement = HandleRoadElementOfOtherKind;
// in the sub-handlers CollectRanges = ReadHouseNumberRanges, CollectNorthAmericanRanges =
// ReadHouseNumberRangesUS, MergeRanges = MergeHouseNumberRanges, CheckRanges =
// CheckHouseNumberRanges, ProcessRoutingEdge = CreateSignPosts, CreateAdministrative =
// CreateAdministratives.
#pragma once

#include "Import/GeocodingFI/GeocodingHandlerFI.h"
#include "Import/GeocodingFI/NameWriterFI.h"
#include "Import/GeocodingFI/PhonemHandlerFI.h"

class AdministrativeHandlerFDTA;

class NameWriterFDTA : public NameWriterFI {
public:
    ~NameWriterFDTA() override;
};

class PhonemHandlerFDTA : public PhonemHandlerFI {
public:
    ~PhonemHandlerFDTA() override;
    void Run() override {}
};

class GeocodingHandlerFDTA : public GeocodingHandlerFI {
public:
    GeocodingHandlerFDTA() = default;
    ~GeocodingHandlerFDTA() override;

    HouseNumberHandlerFI* CreateHouseNumberHandler() override;
    SignPostHandlerFI* CreateSignPostHandler() override;
    AdministrativeHandlerFI* CreateAdministrativeHandler() override;
    NameWriterFI* CreateNameWriter() override;
    PhonemHandlerFI* CreatePhonemHandler() override;
    void ProcessNorthAmericanRoadElement(RoadElemGeocodingInfoFI& info, oid_t routingEdge, const dbRectangle& edgeRect,
                                         RoadElemGeocodingInfoFI& edgeInfo, UnitList& handledUnits) override;
    // The fields of a road element the TeleAtlas proxy and sub-handlers read: no geometry, no
    // classification, of the general attributes the additional information alone.
    const dbFieldSet<DbLineFeature>* GetRoadElementFields() const override;
    // Its signpost handler reads the speeds and the country code of an edge, nothing else.
    const dbFieldSet<DbRoutingEdge>* GetRoutingEdgeFields() const override;
    // The TeleAtlas line proxy and house-number collection read the GDF database alone (the
    // sub-area caches are kept per thread).
    bool ReadsRoadElementsOnWorkers() const override;

    // The administrative handler made by the last CreateAdministrativeHandler; owned by the base.
    AdministrativeHandlerFDTA* GetAdministrativeHandlerFDTA() const { return m_administrativeHandlerFDTA; }

private:
    AdministrativeHandlerFDTA* m_administrativeHandlerFDTA = nullptr;
};
