// Reads the hotel supplier's property XML file: one DbPOI of type 55 with one DbPOIExtensionHotel
// per Property element with valid coordinates (a latitude between the poles and a longitude from
// -180 to 180 degrees, each text a number); a property without them is dropped with "Error: NAME
// (NUMBER) has invalid coordinates!".
//
// States: 0 outside a property, 1 in Property, 2 in Address, 3 in ContactPhoneNumbers,
// 4 in PhoneNumber "InnviaFreecallLocal", 5 in PhoneNumber "InnviaFallbackInternational",
// 6 in HotelDescription, 7 in Amenity.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "VyCommon/SAX/SAXXMLReader.h"

class DbPOI;
class DbPOIExtensionHotel;

class InnviaPOIHandler : public SAXErrorHandler, public SAXContentHandler {
public:
    InnviaPOIHandler();
    ~InnviaPOIHandler() override;

    // Reads the whole file. False, with an error line naming the file, when it cannot be opened or
    // is not well-formed XML (the properties finished before the error stay in the database).
    bool Run(const std::string& path);
    uint32_t GetCreatedCount() const { return m_hotelsCreated; }

    // SAX content handler.
    void EndDocument() override;
    void EndElement(const char* nameSpace, const char* localName, const char* qualifiedName) override;
    void StartDocument() override;
    void StartElement(const char* nameSpace, const char* localName, const char* qualifiedName,
                      const SAXAttributes& attributes) override;
    void Characters(const char* text) override;
    // SAX error handler.
    void Error() override;

    // Rating of an InnviaRating text: integer part of 2 x value + 1 (its low 8 bits); 0 when that
    // is no number within the range of an int.
    static uint8_t RatingOf(const std::string& text);
    // Inserts a carriage return before every line feed that does not already follow one.
    static std::string WithCarriageReturns(const std::string& text);

private:
    void FinishProperty();

    uint32_t m_hotelsCreated = 0;
    std::map<std::string, int> m_elements;
    std::string m_text;
    std::string m_latitude, m_longitude;
    bool m_badCoordinates = false; // the address's coordinates are no position on the earth
    uint32_t m_descriptionLanguage = 0;
    std::string m_descriptionText;
    std::string m_propertyNumber;
    int m_state = 0;
    std::unique_ptr<DbPOI> m_poi;
    std::unique_ptr<DbPOIExtensionHotel> m_hotel;
    bool m_parseError = false;
};
