#include "QVFCreatorApp/POIs/VestrelPOIHandler.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "Configuration/POICsv/CsvHandler.h"
#include "Configuration/POICsv/PoiCsvImport.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "QVFCreatorApp/Global/CoordinateTransformator.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/File.h"
#include "VyCommon/QVFHelper/CSVParser.h"
#include "VyCommon/XLogger.h"

namespace gui {

namespace {

constexpr uint32_t kLogId = XLOG_INPUT_FILES; // 0x10000400

enum Column {
    kCountryCode = 0,
    kType,
    kName,
    kPostalCode,
    kCity,
    kStreet,
    kHouseNumber,
    kLongitude,
    kLatitude,
    kTelephone,
    kNationalImportance,
    kSourceID
};

std::string Text(const MrString& s)
{
    return s.ToLatin1();
}

MrString Upper(const std::string& field)
{
    MrString s(MrString::Narrow, field.c_str());
    s.MakeUpper();
    s.TrimRight();
    return s;
}

MrString Trimmed(const std::string& field)
{
    MrString s(MrString::Narrow, field.c_str());
    s.TrimRight();
    return s;
}

// Decimal degrees with ',' or '.' as the decimal point, by the C library's rules in the C locale
// whatever the user's (a German desktop would otherwise read "8.5" as 8).
double Degrees(const std::string& field)
{
    return CsvHandler::ToDegrees(QString::fromLatin1(field.data(), static_cast<int>(field.size())));
}

} // namespace

bool VestrelPOIHandler::Read(MrString fileName)
{
    XLogger* log = XLogger::Instance();
    m_lines = 0;
    m_pois = 0;
    log->Log(kLogId, "Parsing Vestrel POI file %s", fileName.ToUtf8().c_str());
    File file(fileName, File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal);
    if (file.Open() != kStreamOk) {
        log->Log(kLogId, "Error: Could not open file!");
        log->LogDetail(kLogId, "POI file: %s", fileName.ToUtf8().c_str());
        return false;
    }
    CSVParser parser(&file, QChar(';'), CSVRules::Legacy);
    if (parser.ReadRow() != nullptr) {
        while (CSVRow* row = parser.ReadRow()) {
            const int line = ++m_lines;
            if (row->IsTruncated()) {
                // Beyond what the reader keeps of one line: the row is read, the rest is lost.
                log->Log(kLogId, "Warning: line %d is longer than %u bytes, the rest of it is dropped!", line,
                         static_cast<unsigned>(CSVParser::kMaxLineLength));
            }
            if (row->GetFieldCount() != kFieldCount) {
                log->Log(kLogId, "ERROR: Parameters in line %d are missing! No POI created!", line);
                continue;
            }
            std::string f[kFieldCount];
            for (int i = 0; i < kFieldCount; ++i)
                f[i] = row->GetField(i).toLatin1().toStdString();
            // A control character (a NUL byte above all) would cut the stored text: removed, with
            // one warning per column.
            static const std::pair<Column, const char*> kTexts[] = {
                {kName, "Name"},     {kPostalCode, "PostalCode"},   {kCity, "City"},
                {kStreet, "Street"}, {kHouseNumber, "HouseNumber"}, {kTelephone, "Telephone"}};
            for (const auto& [column, title] : kTexts)
                PoiCsvImport::CleanTextField(f[column], title, static_cast<uint32_t>(line), kLogId);
            bool mandatoryEmpty = false;
            for (int c : {kCountryCode, kType, kName, kLongitude, kLatitude, kNationalImportance})
                mandatoryEmpty = mandatoryEmpty || f[c].empty();

            DbPOI poi(0, 1);
            poi.m_type = static_cast<uint16_t>(atoi(f[kType].c_str()));
            // A code the country table does not hold once is reported; the POI is kept, with
            // country 0 when nothing matched or the first match's id.
            uint8_t countryId = 0;
            if (!f[kCountryCode].empty() && DbCountryCode::FindByISO3Code(f[kCountryCode], countryId) != 1)
                AssertionFailed("DbCountryCode", 70);
            poi.m_countryCode = countryId;
            poi.m_officialName = Text(Upper(f[kName]));
            poi.m_postalCode = Text(Trimmed(f[kPostalCode]));
            poi.m_cityName = Text(Upper(f[kCity]));
            poi.m_streetName = Text(Upper(f[kStreet]));
            poi.m_houseNumber = f[kHouseNumber];
            poi.m_nationalImportance = atoi(f[kNationalImportance].c_str()) != 0;
            poi.m_telephone = Text(Trimmed(f[kTelephone]));
            if (!f[kSourceID].empty()) {
                poi.m_sourceID = atoi(f[kSourceID].c_str());
                poi.m_sourceIDPresent = true;
            }
            const double longitude = Degrees(f[kLongitude]);
            const double latitude = Degrees(f[kLatitude]);
            CoordinateTransformator t;
            CoordinateTransformator::ToMercator(t, GeoPosition(latitude, longitude));
            poi.m_position.m_x = t.m_x;
            poi.m_position.m_y = t.m_y;

            if (mandatoryEmpty) {
                log->Log(kLogId, "ERROR: Mandatory columns in line %d are empty! No POI created!", line);
                continue;
            }
            if (insert(poi).isNull()) {
                log->Log(kLogId, "ERROR: POI of line %d could not be stored! No POI created!", line);
                continue;
            }
            ++m_pois;
        }
    }
    // The end of the rows is the end of the file only when no read failed.
    const bool complete = !parser.ReadFailed();
    file.Close();
    if (!complete)
        log->Log(kLogId, "ERROR: Reading the POI file %s failed after line %d: the rows after it are missing!",
                 fileName.ToUtf8().c_str(), m_lines);
    log->Log(kLogId, "%d lines processed", m_lines);
    log->Log(kLogId, "%d Vestrel POIs created", m_pois);
    return complete;
}

} // namespace gui
