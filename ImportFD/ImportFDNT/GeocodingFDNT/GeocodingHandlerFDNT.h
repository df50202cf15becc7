// GeocodingHandlerFDNT: the geocoding driver of the Navteq flavour (the driver itself:
// Import/GeocodingFI/GeocodingHandlerFI.h). Its sub-handlers: HouseNumberHandlerFDNT,
// SignPostHandlerFDNT, AdministrativeHandlerFDNT (with AdministrativePostProcessorFDNT),
// NameWriterFDNT and PhonemHandlerFDNT.
//
// Run: the format-independent import, then the line "m_cityCentreDistribution: %s." with the
// city centres the run counted, then the extended zip codes: the postal-code point files of the
// Netherlands (country 31) and of Great Britain and Northern Ireland (both 44), each read when
// its switch is on and the world holds the country, every row a DbExtZip (ZipCodeReaderFDNT).
// A switched-on file that cannot be opened fails the step ("ERROR: The postal-code file %s
// cannot be opened!"; the files after it are not read, the records before it stay).
//
// Navteq road elements never follow the North-American rule of the driver: such an element is
// reported (line 153) and left without streets.
//
// Slot names: ProcessNorthAmericanRoadElement = HandleRoadElementOfOtherKind.
#pragma once

#include <cstdint>
#include <string>

#include "Import/GeocodingFI/GeocodingHandlerFI.h"
#include "VyCommon/MrString.h"

// One postal-code point file: semicolon-separated rows of (any text, postal code, longitude,
// latitude, ...). The postal code is taken as it stands, the coordinates trimmed. A row of fewer
// than 4 fields, one whose coordinates are no numbers (a title line among them), and one whose
// point is off the earth (a longitude beyond -180 to 180, a latitude not between the poles) is
// skipped with a warning on the console that names the file and the line; blank lines are passed
// over.
class ZipCodeReaderFDNT {
public:
    ZipCodeReaderFDNT(const MrString& path, uint8_t countryCode) : m_path(path), m_countryCode(countryCode) {}
    virtual ~ZipCodeReaderFDNT() = default;

    // False only when the file cannot be opened ("Error: can't open File %s (Error : %d) ").
    bool Read();
    uint32_t GetRecordCount() const { return m_records; }

private:
    MrString m_path;
    uint8_t m_countryCode;
    uint32_t m_records = 0;
};

class GeocodingHandlerFDNT : public GeocodingHandlerFI {
public:
    GeocodingHandlerFDNT() = default;
    ~GeocodingHandlerFDNT() override;

    bool Run() override;
    HouseNumberHandlerFI* CreateHouseNumberHandler() override;
    SignPostHandlerFI* CreateSignPostHandler() override;
    AdministrativeHandlerFI* CreateAdministrativeHandler() override;
    NameWriterFI* CreateNameWriter() override;
    PhonemHandlerFI* CreatePhonemHandler() override;
    void ProcessNorthAmericanRoadElement(RoadElemGeocodingInfoFI& info, oid_t routingEdge, const dbRectangle& edgeRect,
                                         RoadElemGeocodingInfoFI& edgeInfo, UnitList& handledUnits) override;
    const dbFieldSet<DbLineFeature>* GetRoadElementFields() const override;
    const dbFieldSet<DbRoutingEdge>* GetRoutingEdgeFields() const override;
    bool ReadsRoadElementsOnWorkers() const override;

    // The extended zip step; false when a switched-on file cannot be opened (its path in
    // failedFile).
    bool BuildDbExtZipCodeTable(std::string& failedFile);
};
