/*
 * Supplies the TeleAtlas parts of the geocoding driver: the sub-handlers, the sets of fields to
 * read, and the step that gives North American road elements their streets in each smallest unit.
 * The factory methods hand new objects to the base; the administrative handler is also remembered
 * here, because the North American step asks it for the units of a road element.
 * CreateAdministrativeHandler must therefore run before ProcessNorthAmericanRoadElement.
 */
#include "ImportFD/ImportFDTA/GeocodingFDTA/GeocodingHandlerFDTA.h"

#include "DatabaseInterface/DatabaseGDF/DbLineFeature.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/AdministrativeHandlerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/HouseNumberHandlerFDTA.h"
#include "ImportFD/ImportFDTA/GeocodingFDTA/SignPostHandlerFDTA.h"
#include "Tailor/AssertionHandler.h"

namespace {
const char* const kGeocodingHandlerFDTASource = "GeocodingHandlerFDTA";
}

NameWriterFDTA::~NameWriterFDTA() = default;
PhonemHandlerFDTA::~PhonemHandlerFDTA() = default;
GeocodingHandlerFDTA::~GeocodingHandlerFDTA() = default;

HouseNumberHandlerFI* GeocodingHandlerFDTA::CreateHouseNumberHandler()
{
    return new HouseNumberHandlerFDTA();
}

SignPostHandlerFI* GeocodingHandlerFDTA::CreateSignPostHandler()
{
    return new SignPostHandlerFDTA();
}

AdministrativeHandlerFI* GeocodingHandlerFDTA::CreateAdministrativeHandler()
{
    // A second, non-owning pointer that keeps the derived type, through which
    // GetLocalitySmallestUnits is called later. Another call replaces it with the newer handler.
    m_administrativeHandlerFDTA = new AdministrativeHandlerFDTA();
    return m_administrativeHandlerFDTA;
}

NameWriterFI* GeocodingHandlerFDTA::CreateNameWriter()
{
    return new NameWriterFDTA();
}

PhonemHandlerFI* GeocodingHandlerFDTA::CreatePhonemHandler()
{
    return new PhonemHandlerFDTA();
}

void GeocodingHandlerFDTA::ProcessNorthAmericanRoadElement(RoadElemGeocodingInfoFI& info, oid_t routingEdge,
                                                           const dbRectangle& edgeRect,
                                                           RoadElemGeocodingInfoFI& edgeInfo, UnitList& handledUnits)
{
    if (info.m_northAmerican != 1) {
        AssertionFailed(kGeocodingHandlerFDTASource, 67);
        return;
    }
    if (m_administrativeHandlerFDTA == nullptr) {
        AssertionFailed(kGeocodingHandlerFDTASource, 71);
        return;
    }
    UnitList units;
    m_administrativeHandlerFDTA->GetLocalitySmallestUnits(info.m_smallestUnitPaths, units);
    for (const dbReference<DbSmallestUnit>& unit : units) {
        // handledUnits belongs to the caller, so a unit that an earlier call already entered does
        // not get its streets again. Null references are entered too and then passed over.
        if (handledUnits.Find(unit, 0) >= 0)
            continue;
        handledUnits.Add(unit);
        if (unit.isNull())
            continue;
        if (GetCountryAgent() == nullptr)
            AssertionFailed(kGeocodingHandlerFDTASource, 84);
        // A false result ends the whole loop: the units after this one are neither handled nor
        // marked as handled.
        if (!AddUnitStreets(info, unit, routingEdge, edgeRect, edgeInfo))
            return;
    }
}

const dbFieldSet<DbLineFeature>* GeocodingHandlerFDTA::GetRoadElementFields() const
{
    // What the line proxy's names, house numbers and administrative walks, the road-element info
    // and the driver read of a road element.
    static const dbFieldSet<DbLineFeature> fields{"m_rect",
                                                  "m_combinedLineFeatureId",
                                                  "m_featureClassCode",
                                                  "m_segAttributeList",
                                                  "m_usedInRelationship",
                                                  "m_generalAttributes.m_additionalInfo",
                                                  "m_isoCountryCode",
                                                  "m_localityReferences"};
    // The set is built at the first call and lives until the program ends, so the pointer stays
    // valid.
    return &fields;
}

const dbFieldSet<DbRoutingEdge>* GeocodingHandlerFDTA::GetRoutingEdgeFields() const
{
    return &RoutingEdgeFieldsOfNamesAndSigns();
}

bool GeocodingHandlerFDTA::ReadsRoadElementsOnWorkers() const
{
    return true;
}
