// Reads the public-transport file: an XML document with one Traffic element per railway, subway
// or tram line, each holding an ObjID, a CatID, one or more ObjName and a GeomLIN with one
// GeoCode (GeoX longitude, GeoY latitude, decimal degrees) per point. Every line becomes a
// MapEdge of export zone 0 that is handed to the receiver at the end of its Traffic element.
// Elements are recognised by name alone, whatever their nesting; unknown ones are ignored.
//
// CatID -> drawing category: 210 -> 8 (RAILWAY), 230 -> 14 (SUBWAY), 240 -> 15 (TRAM); a line
// without CatID keeps category 0. Several ObjName texts are joined with ",". Texts arrive from
// the XML reader in Latin-1; numbers are read with "." as the decimal point whatever the locale.
//
// Invariants:
//  1. Read answers false, with an "ERROR:" line naming the file (and the ObjID of the line in
//     question), when the file cannot be opened, is not well-formed XML, or holds a CatID other
//     than 210, 230 and 240, a coordinate that is no number or lies off the globe, or a line
//     element outside any Traffic element. After the first such fault no further line is handed
//     over; the lines handed over before it stay with the receiver.
//  2. A GeoCode before any GeoX and GeoY of the file adds no point, and a line of fewer than two
//     points is not handed over; both are reported with a "Warning:" line and do not fail the file.
//  3. The edge being built is owned by the handler until its Traffic element ends; nothing is
//     left over after Read, whatever the document holds.
//
//     PublicTrafficHandler reader;
//     bool ok = reader.Read(path, driver);     // driver: a MapShapeReceiver
//
// Log lines: progress 0x10000400, errors and warnings 0x10000080.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Import/MapDrawingFI/MapShapeReceiver.h"
#include "VyCommon/SAX/SAXXMLReader.h"
#include "VyCommon/VyContainer/VyMap.h"

class PublicTrafficHandler : public SAXErrorHandler, public SAXContentHandler, public MapShapeSource {
public:
    PublicTrafficHandler();
    PublicTrafficHandler(const PublicTrafficHandler&) = delete;
    PublicTrafficHandler& operator=(const PublicTrafficHandler&) = delete;
    ~PublicTrafficHandler() override;

    // Reads the whole file and hands every line to the receiver (see above).
    bool Read(const MrString& path, MapShapeReceiver& receiver) override;
    // Lines handed to the receiver by the last Read.
    uint32_t GetEdgesCreated() const { return m_edgesCreated; }

    // The drawing category of a CatID; false for a code without one.
    static bool CategoryOf(int32_t catId, uint16_t& category);

    // SAX content handler.
    void EndDocument() override {}
    void EndElement(const char* nameSpace, const char* localName, const char* qualifiedName) override;
    void StartDocument() override {}
    void StartElement(const char* nameSpace, const char* localName, const char* qualifiedName,
                      const SAXAttributes& attributes) override;
    void Characters(const char* text) override;
    // SAX error handler.
    void Error() override;

private:
    // A fault of the current line (reported at its end, with its ObjID) or, outside any line, of
    // the file (reported at once). Only the first fault of a line is kept.
    void Fault(const std::string& what);
    void EndTraffic();
    void AddPoint();
    // The ObjID of the current line for messages.
    std::string LineLabel() const;

    VyMap<const char*, const char*, int, int> m_elements; // element name -> element number
    uint32_t m_edgesCreated = 0;
    std::string m_text; // characters of the current element
    std::string m_objectId;
    MapShapeReceiver* m_receiver = nullptr;
    std::unique_ptr<MapEdge> m_edge;
    std::string m_name; // the edge's name as joined so far
    double m_latitude = 0.0;
    double m_longitude = 0.0;
    bool m_haveLatitude = false;
    bool m_haveLongitude = false;
    std::string m_lineFault;   // first fault of the current line
    uint32_t m_lostPoints = 0; // GeoCodes of the current line before any GeoX and GeoY
    std::string m_path;
    bool m_failed = false;
    bool m_parseError = false;
};
