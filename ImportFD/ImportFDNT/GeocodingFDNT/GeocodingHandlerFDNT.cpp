/*
 * Supplies the base geocoding run with its Navteq handlers and the columns to read, and afterwards
 * loads postal codes with their positions from text files into DbExtZip. Run starts that loading
 * only when the base run succeeded; BuildDbExtZipCodeTable picks the files by configuration and
 * country and gives each to a ZipCodeReaderFDNT. A row that can't be used is skipped with a
 * warning, whereas a file that can't be opened ends the loading and makes Run answer false.
 */
#include "ImportFD/ImportFDNT/GeocodingFDNT/GeocodingHandlerFDNT.h"

#include <memory>

#include "Configuration/ClusterDbConfig.h"
#include "DatabaseInterface/DatabaseCluster/Geocoding/DbExtZip.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbFields.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/AdministrativeHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/HouseNumberHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/PhonemHandlerFDNT.h"
#include "ImportFD/ImportFDNT/GeocodingFDNT/SignPostHandlerFDNT.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/File.h"
#include "VyCommon/InputStreamBuffer.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/QVFHelper/CSVParser.h"
#include "VyCommon/XLogger.h"

namespace {
const char* const kGeocodingHandlerFDNTSource = "GeocodingHandlerFDNT";
constexpr uint8_t kNetherlands = 31;
constexpr uint8_t kGeocodingHandlerFDNTGreatBritain = 44;
} // namespace

// False means only that the file couldn't be opened. An empty file, or one whose rows are all
// skipped, still gives true, and m_records tells how many rows were stored.
bool ZipCodeReaderFDNT::Read()
{
    XLogger& log = *XLogger::Instance();
    File file(m_path, File::kGenericRead, 0, File::kOpenExisting, File::kAttributeNormal);
    const uint32_t error = file.Open();
    const std::string path = m_path.ToLatin1();
    if (error != 0) {
        log.Log(XLOG_PROGRESS, "Error: can't open File %s (Error : %d) ", path.c_str(), int(error));
        return false;
    }
    InputStreamBuffer buffer(&file, 10240);
    CSVParser parser(&buffer, QChar(';'));
    int line = 0;
    while (CSVRow* row = parser.ReadRow()) {
        // Empty rows are counted too, so the number in a warning matches the row's place in the
        // file.
        ++line;
        if (parser.GetCurrentLine().isEmpty())
            continue;
        // A row that is left out is said on the console: the run goes on without its postal code.
        if (row->GetFieldCount() < 4) {
            log.Log(XLOG_USER,
                    "Warning: %s line %d: %d fields, not the 4 of a postal code with its position; the row is "
                    "skipped.",
                    path.c_str(), line, row->GetFieldCount());
            continue;
        }
        bool lonOk = false, latOk = false;
        // Fields count from 0 here and from 1 in the warnings. In a row "x;1011;4.9;52.37" the zip
        // is 1011, the longitude 4.9 and the latitude 52.37. The file has the longitude first,
        // while IsOnEarth and SetFromDegrees take the latitude first, so the order has to be
        // turned round in these calls.
        const QString lonText = row->GetField(2).trimmed(), latText = row->GetField(3).trimmed();
        const double longitude = lonText.toDouble(&lonOk);
        const double latitude = latText.toDouble(&latOk);
        if (!lonOk || !latOk) {
            log.Log(XLOG_USER,
                    "Warning: %s line %d: the coordinates \"%s\" and \"%s\" (fields 3 and 4) are no numbers; the row "
                    "is skipped.",
                    path.c_str(), line, lonText.toLatin1().constData(), latText.toLatin1().constData());
            continue;
        }
        // A point off the earth (infinity and NaN among them) has no mercator position: it would
        // be cut to the edge of the coordinate range, or put on the equator.
        if (!GeoPosition::IsOnEarth(latitude, longitude)) {
            log.Log(XLOG_USER,
                    "Warning: %s line %d: the coordinates \"%s\" and \"%s\" (fields 3 and 4) are no longitude "
                    "and latitude; the row is skipped.",
                    path.c_str(), line, lonText.toLatin1().constData(), latText.toLatin1().constData());
            continue;
        }
        MercatorPosition position;
        position.SetFromDegrees(latitude, longitude);
        DbExtZip zip;
        zip.m_country = m_countryCode;
        zip.m_zipCode = row->GetField(1).toLatin1().toStdString();
        zip.m_position = DbCoord(position.m_x, position.m_y);
        insert(zip);
        ++m_records;
    }
    file.Close();
    return true;
}

GeocodingHandlerFDNT::~GeocodingHandlerFDNT() = default;

HouseNumberHandlerFI* GeocodingHandlerFDNT::CreateHouseNumberHandler()
{
    return new HouseNumberHandlerFDNT();
}

SignPostHandlerFI* GeocodingHandlerFDNT::CreateSignPostHandler()
{
    return new SignPostHandlerFDNT();
}

AdministrativeHandlerFI* GeocodingHandlerFDNT::CreateAdministrativeHandler()
{
    return new AdministrativeHandlerFDNT();
}

NameWriterFI* GeocodingHandlerFDNT::CreateNameWriter()
{
    return new NameWriterFDNT();
}

PhonemHandlerFI* GeocodingHandlerFDNT::CreatePhonemHandler()
{
    return new PhonemHandlerFDNT();
}

// This flavour does no work for such an element: a call is reported, and the arguments stay as
// they were.
void GeocodingHandlerFDNT::ProcessNorthAmericanRoadElement(RoadElemGeocodingInfoFI&, oid_t, const dbRectangle&,
                                                           RoadElemGeocodingInfoFI&, UnitList&)
{
    AssertionFailed(kGeocodingHandlerFDNTSource, 153);
}

// True also when no postal codes are configured or none of the countries is present. failedFile is
// set only by a file that can't be opened, so it stays as the caller gave it when the
// configuration is missing.
bool GeocodingHandlerFDNT::BuildDbExtZipCodeTable(std::string& failedFile)
{
    const ClusterDbConfig* config = GetClusterDbConfig();
    if (config == nullptr) {
        AssertionFailed(kGeocodingHandlerFDNTSource, 83);
        return false;
    }
    const auto read = [&failedFile](const MrString& path, uint8_t country) {
        ZipCodeReaderFDNT reader(path, country);
        if (reader.Read())
            return true;
        failedFile = path.ToLatin1();
        return false;
    };
    // A Dutch file that can't be opened ends the loading, and the British ones aren't tried.
    if (config->use_postal_codes_NL && HasCountry(kNetherlands) && !read(config->m_postalCodeFileNL, kNetherlands))
        return false;
    if (!config->use_postal_codes_UK || !HasCountry(kGeocodingHandlerFDNTGreatBritain))
        return true;
    // Two files serve the one country number 44. The second is read only after the first
    // succeeded, so failedFile names the first file that couldn't be opened.
    return read(config->m_postalCodeFileUK, kGeocodingHandlerFDNTGreatBritain) &&
           read(config->m_postalCodeFileNI, kGeocodingHandlerFDNTGreatBritain);
}

bool GeocodingHandlerFDNT::Run()
{
    if (!GeocodingHandlerFI::Run())
        return false;
    XLogger& log = *XLogger::Instance();
    std::string text;
    // The counts come from searches made while administratives are created, so they are fetched
    // after the base run. With a handler of another type the text stays empty, and the line below
    // is logged all the same.
    if (auto* administratives = dynamic_cast<AdministrativeHandlerFDNT*>(GetAdministrativeHandler()))
        administratives->GetCityCentreDistribution().GetDistribution(text, 1);
    log.Log(XLOG_PROGRESS, "m_cityCentreDistribution: %s.", text.c_str());
    log.Log(XLOG_PROGRESS, "Creating extended Zip Codes in the database...");
    std::string failedFile;
    const bool zips = BuildDbExtZipCodeTable(failedFile);
    if (!zips) {
        log.Log(XLOG_PROGRESS, "Error in Function GeocodingHandler::BuildDbExtZipCodeTable");
        log.Log(XLOG_ERROR, "ERROR: The postal-code file %s cannot be opened!", failedFile.c_str());
    }
    // Commits after a failure as well, so the rows of files read before the failed one are kept;
    // the failure shows in the log and in the return value.
    if (ProDatabase* db = DbExtZip::GetDatabase())
        db->commit();
    log.Log(XLOG_PROGRESS, "Geocoding Finished!");
    return zips;
}

// The set is static, so the returned pointer stays valid after the call and is the same each time.
// Code that starts to use another member of a road element has to add its column here, or the
// member isn't read.
const dbFieldSet<DbLineFeature>* GeocodingHandlerFDNT::GetRoadElementFields() const
{
    // What the Navteq line proxy's names, exit number, RDS-TMC codes and administrative walks, the
    // house numbers, the road-element info and the driver read of a road element: each column
    // more costs its read and decoding for every road element.
    static const dbFieldSet<DbLineFeature> fields{"m_rect",
                                                  "m_combinedLineFeatureId",
                                                  "m_featureClassCode",
                                                  "m_segAttributeList",
                                                  "m_toPoint",
                                                  "m_usedInRelationship",
                                                  "m_generalAttributes.m_rdsTmc",
                                                  "m_generalAttributes.m_additionalInfo",
                                                  "m_isoCountryCode"};
    return &fields;
}

const dbFieldSet<DbRoutingEdge>* GeocodingHandlerFDNT::GetRoutingEdgeFields() const
{
    return &RoutingEdgeFieldsOfNamesAndSigns();
}

bool GeocodingHandlerFDNT::ReadsRoadElementsOnWorkers() const
{
    return true;
}
