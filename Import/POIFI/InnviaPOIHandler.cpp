/*
 * Builds hotel POIs from an XML file while the parser streams through it. Run opens the file and
 * passes this object to the parser as both content and error handler. StartElement moves m_state
 * and creates the records, Characters collects text, and EndElement stores that text in the field
 * its element and state call for. At the end of each property FinishProperty checks the pair of
 * records, inserts it or drops it, and frees it. The callbacks share m_text, m_state and the two
 * record pointers, so they depend on arriving in document order.
 */
#include "Import/POIFI/InnviaPOIHandler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionHotel.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Export/ExportPOI/POIAssert.h"
#include "VyCommon/File.h"
#include "VyCommon/InputStreamBuffer.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/Strings/NumberText.h"
#include "VyCommon/XLogger.h"

namespace {

// The values are the indexes of the names array in the constructor. A new element must take the
// same position in both lists, or texts end up in the wrong field.
enum InnviaElement {
    kProperty = 0,
    kPropertyName,
    kPropertyNumber,
    kAddress,
    kStreet,
    kPostalCode,
    kCity,
    kCountryCode,
    kLatitude,
    kLongitude,
    kContactPhoneNumbers,
    kPhoneNumber,
    kInnviaRating,
    kHotelDescription,
    kLanguage,
    kText,
    kAmenity,
    kValue
};

// ISO 639-1 code -> on-board language code; 0 when unknown.
uint32_t OnBLanguageOf(const std::string& iso)
{
    // The numbering has a gap: 16 is followed by 18. All codes fit the single byte in which a
    // description stores its language.
    static const struct {
        const char* iso;
        uint32_t code;
    } kTable[] = {{"en", 1},  {"fr", 2},  {"de", 3},  {"es", 4},  {"nl", 5},  {"cs", 6},  {"it", 7},  {"pt", 8},
                  {"da", 9},  {"sv", 10}, {"no", 11}, {"fi", 12}, {"pl", 13}, {"tr", 14}, {"ru", 15}, {"el", 16},
                  {"sk", 18}, {"hu", 19}, {"eu", 20}, {"ca", 21}, {"gl", 22}, {"be", 23}, {"et", 24}, {"lv", 25},
                  {"lt", 26}, {"ro", 27}, {"hr", 28}, {"sl", 29}, {"bs", 30}, {"sq", 31}, {"mo", 32}, {"sr", 33},
                  {"cy", 34}, {"bg", 35}, {"mk", 36}, {"uk", 37}, {"ar", 38}};
    // Only bare two-letter codes are looked up; a longer form such as "en-GB" yields 0.
    if (iso.size() != 2) {
        POI_ASSERT(false);
        return 0;
    }
    // Folds ASCII capitals only, which suffices for this table: "DE" becomes "de" and gives 3.
    std::string lower = iso;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 0x20);
    for (const auto& e : kTable)
        if (lower == e.iso)
            return e.code;
    POI_ASSERT(false);
    return 0;
}


} // namespace

InnviaPOIHandler::InnviaPOIHandler()
{
    const char* names[] = {"Property",
                           "PropertyName",
                           "PropertyNumber",
                           "Address",
                           "Street",
                           "PostalCode",
                           "City",
                           "Country_Code",
                           "Latitude",
                           "Longitude",
                           "ContactPhoneNumbers",
                           "PhoneNumber",
                           "InnviaRating",
                           "HotelDescription",
                           "Language",
                           "Text",
                           "Amenity",
                           "Value"};
    // The array index becomes the element number that the switches compare with InnviaElement.
    for (int i = 0; i < int(sizeof names / sizeof names[0]); ++i)
        m_elements[names[i]] = i;
}

// Defined here because the header only forward-declares the two record classes, and unique_ptr
// needs the complete types to delete them.
InnviaPOIHandler::~InnviaPOIHandler() = default;

// Doubling keeps half steps apart: "3.5" gives 2 x 3.5 + 1 = 8 and "4" gives 9. A text that does
// not start with a number is read by atof as 0 and gives 1.
uint8_t InnviaPOIHandler::RatingOf(const std::string& text)
{
    const double rating = 2.0 * std::atof(text.c_str()) + 1.0;
    // Beyond the range of an int (infinity and NaN too) the integer part has no low 8 bits to
    // keep: such a text gives no rating.
    if (!(std::fabs(rating) < 2147483648.0))
        return 0;
    // The step through int matters: converting a double beyond 255 straight to uint8_t is
    // undefined, while int to uint8_t keeps the low 8 bits. "130" gives 261, stored as 5.
    return uint8_t(int(rating));
}

std::string InnviaPOIHandler::WithCarriageReturns(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        // Looks at the input, not at the output, so an existing CR LF pair stays as it is: "a\nb"
        // becomes "a\r\nb", and a line feed at the very start gets its carriage return too.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

bool InnviaPOIHandler::Run(const std::string& path)
{
    XLogger::Instance()->Log(poilog::kFiles, "Start creating Innvia POIs from %s... ", path.c_str());
    std::unique_ptr<File> file(File::CreateReader(MrString(path.c_str())));
    if (!file || file->Open() != 0) {
        XLogger::Instance()->Log(poilog::kError, "ERROR: Hotel property file %s cannot be opened!", path.c_str());
        XLogger::Instance()->Log(poilog::kFiles, "%u Innvia POIs created.", 0u);
        return false;
    }
    m_parseError = false;
    bool failed = true;
    {
        // The inner block destroys the buffer before the file it reads from is closed.
        InputStreamBuffer buffer(file.get(), 102400);
        failed = ParseWithExpat(&buffer, this, this);
    }
    file->Close();
    // A fault can show in two ways, as a true result of the parser call or through the Error
    // callback, and either one fails the run.
    if (failed || m_parseError) {
        POI_ASSERT(false);
        XLogger::Instance()->Log(poilog::kError, "ERROR: Hotel property file %s is not well-formed XML!", path.c_str());
    }
    XLogger::Instance()->Log(poilog::kFiles, "%u Innvia POIs created.", m_hotelsCreated);
    // A document that breaks off inside a property leaves its records unfinished; they are
    // released here without being inserted.
    m_poi.reset();
    m_hotel.reset();
    return !(failed || m_parseError);
}

// Puts the state and the counter back, so that the same handler can run over another file.
void InnviaPOIHandler::StartDocument()
{
    m_state = 0;
    m_hotelsCreated = 0;
}

void InnviaPOIHandler::EndDocument()
{
    POI_ASSERT(m_state == 0);
    POI_ASSERT(!m_poi);
    POI_ASSERT(!m_hotel);
}

void InnviaPOIHandler::Error()
{
    m_parseError = true;
}

void InnviaPOIHandler::Characters(const char* text)
{
    // Appends because a SAX parser may deliver the text of one element in several pieces, for
    // example around an entity or at a buffer boundary.
    m_text += text;
}

void InnviaPOIHandler::StartElement(const char*, const char* localName, const char* qualifiedName,
                                    const SAXAttributes& attributes)
{
    // The local name is preferred; the qualified name stands in when there is no local one.
    const char* name = (localName && *localName) ? localName : qualifiedName;
    // Text counts from the latest start tag, so the white space between a parent's tag and its
    // first child never reaches a value. This also happens for elements that are not in the table.
    m_text.clear();
    auto it = m_elements.find(name ? name : "");
    if (it == m_elements.end())
        return;
    switch (it->second) {
    // Coordinates and number live in members and not in the records, so they must be emptied here;
    // otherwise a property without an Address would pass the checks of FinishProperty with the
    // previous hotel's values.
    case kProperty:
        POI_ASSERT(m_state == 0);
        m_poi = std::make_unique<DbPOI>();
        m_poi->m_type = 55;
        m_poi->m_exportZone = 1;
        m_hotel = std::make_unique<DbPOIExtensionHotel>();
        m_latitude.clear();
        m_longitude.clear();
        m_badCoordinates = false;
        m_propertyNumber.clear();
        m_state = 1;
        break;
    case kAddress:
        POI_ASSERT(m_state == 1);
        m_state = 2;
        break;
    case kContactPhoneNumbers:
        POI_ASSERT(m_state == 1);
        m_state = 3;
        break;
    case kPhoneNumber: {
        POI_ASSERT(m_state == 3);
        const char* type = attributes.GetValue("type");
        POI_ASSERT(type != nullptr);
        // The type attribute is only available at the start tag, so the state carries it to the
        // end tag. With another type or none the state stays as it was, and the number is not
        // stored.
        if (type && std::strcmp(type, "InnviaFreecallLocal") == 0)
            m_state = 4;
        else if (type && std::strcmp(type, "InnviaFallbackInternational") == 0)
            m_state = 5;
        else
            POI_ASSERT(false);
        break;
    }
    case kHotelDescription:
        POI_ASSERT(m_state == 1);
        // Cleared for each description, so one without a Language or Text does not inherit those
        // of the one before.
        m_descriptionLanguage = 0;
        m_descriptionText.clear();
        m_state = 6;
        break;
    case kAmenity:
        POI_ASSERT(m_state == 1);
        m_state = 7;
        break;
    default:
        break;
    }
}

void InnviaPOIHandler::EndElement(const char*, const char* localName, const char* qualifiedName)
{
    const char* name = (localName && *localName) ? localName : qualifiedName;
    auto it = m_elements.find(name ? name : "");
    if (it == m_elements.end())
        return;
    // False for elements outside any Property: there is no record to fill then, and the cases
    // below must not dereference the pointers.
    const bool have = m_poi && m_hotel;
    switch (it->second) {
    case kPropertyName:
        POI_ASSERT(m_state == 1);
        if (have)
            m_poi->m_officialName = m_text;
        break;
    case kPropertyNumber:
        POI_ASSERT(m_state == 1);
        m_propertyNumber = m_text;
        break;
    case kStreet:
        POI_ASSERT(m_state == 2);
        if (have)
            m_poi->m_streetName = m_text;
        break;
    case kPostalCode:
        POI_ASSERT(m_state == 2);
        if (have)
            m_poi->m_postalCode = m_text;
        break;
    case kCity:
        POI_ASSERT(m_state == 2);
        if (have)
            m_poi->m_cityName = m_text;
        break;
    case kCountryCode:
        POI_ASSERT(m_state == 2);
        if (have) {
            // This code gets country 40 directly, without a query. Other codes are looked up by
            // m_iso3, and 0 marks an unknown country, which makes FinishProperty drop the hotel.
            if (m_text == "ROM") {
                m_poi->m_countryCode = 40;
            } else {
                dbCursor<DbCountryCode> c;
                int n = c.select(dbQuery("m_iso3=", m_text));
                POI_ASSERT(n == 1);
                m_poi->m_countryCode = n > 0 ? c->m_id : 0;
            }
        }
        break;
    case kLatitude:
        POI_ASSERT(m_state == 2);
        m_latitude = m_text;
        break;
    case kLongitude:
        POI_ASSERT(m_state == 2);
        m_longitude = m_text;
        break;
    // The conversion waits for the end of the address because both coordinates are needed and may
    // come in either order.
    case kAddress:
        POI_ASSERT(m_state == 2);
        POI_ASSERT(!m_latitude.empty());
        POI_ASSERT(!m_longitude.empty());
        if (have && !m_latitude.empty() && !m_longitude.empty()) {
            double lat = 0.0, lon = 0.0;
            if (NumberText::Parse(m_latitude, lat) && NumberText::Parse(m_longitude, lon) &&
                GeoPosition::IsOnEarth(lat, lon)) {
                MercatorPosition pos;
                pos.SetFromDegrees(lat, lon);
                m_poi->m_position.m_x = pos.m_x;
                m_poi->m_position.m_y = pos.m_y;
            } else {
                // The texts are not empty in this case, so the emptiness test in FinishProperty
                // would miss it. A latitude of "91" ends up here.
                m_badCoordinates = true;
            }
        }
        m_state = 1;
        break;
    // State 4 fills the main number of the POI, state 5 the alternative one of the hotel record.
    case kPhoneNumber:
        if (m_state == 4 && have)
            m_poi->m_telephone = m_text;
        else if (m_state == 5 && have)
            m_hotel->m_altTelephoneNumber = m_text;
        else
            POI_ASSERT(m_state == 4 || m_state == 5);
        // Back to the enclosing list, so that the next PhoneNumber chooses its own target.
        m_state = 3;
        break;
    case kContactPhoneNumbers:
        POI_ASSERT(m_state == 3);
        m_state = 1;
        break;
    case kInnviaRating:
        POI_ASSERT(m_state == 1);
        if (have)
            m_hotel->m_rating = RatingOf(m_text);
        break;
    // Language and Text count only inside a HotelDescription; elsewhere they are ignored.
    case kLanguage:
        if (m_state == 6)
            m_descriptionLanguage = OnBLanguageOf(m_text);
        break;
    case kText:
        if (m_state == 6)
            m_descriptionText = WithCarriageReturns(m_text);
        break;
    case kHotelDescription:
        POI_ASSERT(m_state == 6);
        POI_ASSERT(m_descriptionLanguage != 0);
        POI_ASSERT(!m_descriptionText.empty());
        // Each HotelDescription adds one entry, so a hotel can hold texts in several languages.
        if (have) {
            DbHotelInfoText t;
            t.m_languageCode = uint8_t(m_descriptionLanguage);
            t.m_text = m_descriptionText;
            m_hotel->m_descriptions.push_back(t);
        }
        m_state = 1;
        break;
    // Values only switch flags on, so repeats do no harm and unlisted names have no effect. Both
    // pool names set the same flag.
    case kValue:
        POI_ASSERT(m_state == 7);
        if (have) {
            DbPOIExtensionHotel& h = *m_hotel;
            if (m_text == "ParkingPlace")
                h.m_parkingPlace = true;
            else if (m_text == "Internet")
                h.m_internet = true;
            else if (m_text == "Wlan")
                h.m_wlan = true;
            else if (m_text == "TV")
                h.m_tv = true;
            else if (m_text == "PayTV")
                h.m_payTV = true;
            else if (m_text == "NonSmokingRoom")
                h.m_nonSmokingRooms = true;
            else if (m_text == "Minibar")
                h.m_miniBar = true;
            else if (m_text == "FitnessRoom")
                h.m_gym = true;
            else if (m_text == "InsidePool" || m_text == "OutsidePool")
                h.m_pool = true;
        }
        break;
    case kAmenity:
        POI_ASSERT(m_state == 7);
        m_state = 1;
        break;
    case kProperty:
        POI_ASSERT(m_state == 1);
        // Must run before the next Property starts, since that replaces both records.
        FinishProperty();
        m_state = 0;
        break;
    default:
        break;
    }
    m_text.clear();
}

// Decides whether the collected property is stored. Missing street, postal code or city only cause
// a warning; missing or bad coordinates and an unknown country drop it.
void InnviaPOIHandler::FinishProperty()
{
    if (!m_poi || !m_hotel)
        return;
    DbPOI& p = *m_poi;
    // Both pointers lead into strings that stay unchanged until the records are released at the
    // end, so they remain valid for all messages.
    const char* name = p.m_officialName.c_str();
    const char* number = m_propertyNumber.c_str();
    POI_ASSERT(!p.m_officialName.empty());
    if (p.m_streetName.empty())
        XLogger::Instance()->Log(poilog::kFiles, "Warning: %s (%s) has no street name!", name, number);
    if (p.m_postalCode.empty())
        XLogger::Instance()->Log(poilog::kFiles, "Warning: %s (%s) has no postal code!", name, number);
    if (p.m_cityName.empty())
        XLogger::Instance()->Log(poilog::kFiles, "Warning: %s (%s) has no city name!", name, number);
    POI_ASSERT(p.m_countryCode != 0);
    // Positions on the equator or the prime meridian are valid; a property without both
    // coordinates, or with one that is no number of degrees on the earth, has none.
    bool dropped = m_latitude.empty() || m_longitude.empty() || m_badCoordinates;
    if (dropped)
        XLogger::Instance()->Log(poilog::kFiles, "Error: %s (%s) has invalid coordinates!", name, number);
    // Tested only when the coordinates were accepted, so a dropped hotel is reported with one
    // error line.
    if (!dropped && p.m_countryCode == 0) {
        // A POI without country cannot be clustered.
        XLogger::Instance()->Log(poilog::kFiles, "Error: %s (%s) has no known country code!", name, number);
        dropped = true;
    }
    POI_ASSERT(!m_hotel->m_altTelephoneNumber.empty());
    if (!dropped) {
        // The hotel record goes first because the POI stores the reference that its insert
        // returns.
        p.m_hotelExtension = insert(*m_hotel);
        insert(p);
        ++m_hotelsCreated;
    }
    // Released whether stored or dropped, so later stray elements find no record to change.
    m_poi.reset();
    m_hotel.reset();
}
