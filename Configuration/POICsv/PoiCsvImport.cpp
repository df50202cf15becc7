#include "Configuration/POICsv/PoiCsvImport.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "Configuration/POICsv/CsvRowPipeline.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIExtensionGeneric.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOIStore.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "VyCommon/File.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/QVFHelper/CSVParser.h"
#include "VyCommon/TelephoneCodec.h"
#include "VyCommon/XLogger.h"

namespace PoiCsvImport {

namespace {

constexpr size_t kMaxExtensionLength = 65535;
constexpr uint32_t kProgressEvery = 1000;

// Standard format columns.
enum StdColumn {
    kColCountry = 0,
    kColType = 1,
    kColName = 2,
    kColPostalCode = 3,
    kColCity = 4,
    kColStreet = 5,
    kColHouseNumber = 6,
    kColLongitude = 7,
    kColLatitude = 8,
    kColTelephone = 9,
    kColImportance = 10,
    kColSourceId = 11,
    kColExtType = 12,
    kColExtContent = 13
};

// Non-standard format columns.
enum NonStdColumn {
    kNsLongitude = 0,
    kNsLatitude = 1,
    kNsName = 2,
    kNsType = 3,
    kNsCountry = 4,
    kNsPostalCode = 5,
    kNsCity = 6,
    kNsStreet = 7,
    kNsHouseNumber = 8,
    kNsImportance = 9,
    kNsTelephone = 10,
    kNsSourceId = 11
};

// Passes the file's bytes to the CSV reader and remembers whether a read failed (the reader
// itself only sees "no more data").
class WatchedStream : public InputStream {
public:
    explicit WatchedStream(InputStream& source) : m_source(source) {}
    uint32_t Read(void* buffer, uint32_t size, uint32_t& bytesRead) override
    {
        const uint32_t status = m_source.Read(buffer, size, bytesRead);
        if (status != kStreamOk && status != kStreamEndOfData) {
            m_failed = true;
        }
        return status;
    }
    uint32_t Flush() override { return m_source.Flush(); }
    bool Failed() const { return m_failed; }

private:
    InputStream& m_source;
    bool m_failed = false;
};

// The Latin-1 bytes of a field (characters above 255 become '?'), as CsvHandler::ToLatin1 but
// without the intermediate byte array: this runs for every field of every row.
std::string Latin1(const QString& s)
{
    std::string out;
    out.resize(static_cast<size_t>(s.size()));
    const QChar* in = s.constData();
    for (int i = 0; i < s.size(); ++i) {
        const char16_t c = in[i].unicode();
        out[static_cast<size_t>(i)] = c > 0xFF ? '?' : static_cast<char>(c);
    }
    return out;
}
std::string UpperLatin1(const QString& s)
{
    return Latin1(s.trimmed().toUpper());
}

// Internal country number of an ISO code text, cached per file: the country table does not
// change while a file is imported. Unknown codes are not cached, so every row with one gets
// the lookup's own report.
class CountryLookup {
public:
    // 0 when no country matches (no country of the table has the number 0).
    uint8_t Find(const std::string& code)
    {
        if (code.empty()) {
            return 0;
        }
        // A lone "$" names no alpha-2 code; searching for the empty code would find the one
        // country stored without one.
        if (code == "$") {
            return 0;
        }
        auto it = m_cache.find(code);
        if (it != m_cache.end()) {
            return it->second;
        }
        const uint8_t id = DbCountryCode::GetIdByISO3Code(code);
        if (id != 0) {
            m_cache.emplace(code, id);
        }
        return id;
    }

private:
    std::unordered_map<std::string, uint8_t> m_cache;
};

// Leading decimal number like atoi, kept within 32 bits.
int32_t LeadingNumber(const std::string& text)
{
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

// National importance: a decimal number (text that is no number gives 0) whose low 8 bits set
// the flag, so "256" clears it. Answers false for a number outside 0..255 (the caller warns).
bool ConvertImportance(const QString& field, bool& important)
{
    bool ok = false;
    const int value = field.trimmed().toInt(&ok);
    if (!ok) {
        important = false;
        return true;
    }
    important = (value & 0xFF) != 0;
    return value >= 0 && value <= 255;
}

// Text fields are stored as zero-terminated texts: a control character (a NUL byte above all)
// would cut or corrupt them. They are removed; answers true when there was one.
bool RemoveControlCharacters(std::string& text)
{
    const size_t before = text.size();
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) {
                                  const unsigned char u = static_cast<unsigned char>(c);
                                  return u < 0x20 || u == 0x7F;
                              }),
               text.end());
    return text.size() != before;
}

// A valid telephone number the map cannot hold (a white-space character other than the blank,
// more than 199 characters) is left out with one warning; answers whether it is kept.
bool KeepTelephone(const std::string& number, uint32_t line, uint32_t& telephonesLeftOut)
{
    if (PhoneNumberCodec::CanPack(number.data(), static_cast<uint32_t>(number.size())))
        return true;
    XLogger::Instance()->Log(XLOG_USER,
                             "Warning: telephone number in line %u cannot be stored in the map and is left out!", line);
    ++telephonesLeftOut;
    return false;
}

bool IsUsableLatitude(double lat)
{
    return std::isfinite(lat) && lat > -90.0 && lat < 90.0;
}
bool IsUsableLongitude(double lon)
{
    return std::isfinite(lon) && lon >= -180.0 && lon <= 180.0;
}

// The degrees of a coordinate column that is not blank. A text that does not start with a number
// is refused with a line naming the column, the text and the line ('tail' ends the message):
// read as 0.0 it would put the POI on the zero meridian or the equator.
bool ReadCoordinate(const QString& field, const char* column, uint32_t line, const char* tail, double& degrees)
{
    if (CsvHandler::ReadDegrees(field, degrees))
        return true;
    XLogger::Instance()->Log(XLOG_USER, "ERROR: %s '%s' in line %u is no number!%s", column,
                             Latin1(field.trimmed()).c_str(), line, tail);
    return false;
}

void SetPosition(DbPOI& poi, double latitude, double longitude)
{
    MercatorPosition m;
    m.SetFromDegrees(latitude, longitude);
    poi.m_position.m_x = m.m_x;
    poi.m_position.m_y = m.m_y;
}

// Stores the POI (and its extension first, when it has one) into the table or the POI store
// installed for the import. False when the database refused; an extension stored for a POI that
// could not be stored is removed again.
// 'prepared': what the POI store worked out for the POI on the reading thread.
bool Store(DbPOI& poi, const DbPOIExtensionGeneric* extension, DbPOIPrepared& prepared)
{
    dbReference<DbPOIExtensionGeneric> ext;
    if (extension != nullptr) {
        ext = insert(*extension);
        if (ext.isNull()) {
            return false;
        }
        poi.m_genericExtension = ext;
    }
    if (StoreNewPOI(poi, extension, &prepared).isNull()) {
        if (!ext.isNull()) {
            DbPOIExtensionGeneric::GetDatabase()->RemoveRecord(DbPOIExtensionGeneric::DbTable(), ext.getOid());
        }
        return false;
    }
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The value of a two-character text read as a base-16 number the way the C library does
// (leading blanks and a sign allowed, stops at the first non-digit), low 8 bits.
uint8_t HexByte(char a, char b)
{
    const char pair[3] = {a, b, '\0'};
    return static_cast<uint8_t>(std::strtol(pair, nullptr, 16) & 0xFF);
}

// Extension columns of the standard format. False (with its message) rejects the row.
bool ConvertExtension(const QString& typeField, const QString& contentField, uint32_t line, DbPOIExtensionGeneric& ext,
                      bool& hasExtension)
{
    XLogger* log = XLogger::Instance();
    hasExtension = false;
    const QString type = typeField.trimmed();
    const std::string content = Latin1(contentField);
    // The limit is that of the stored bytes: binary content gives one for two of its digits.
    const size_t stored = type == QLatin1String("B") ? content.size() / 2 : content.size();
    if (stored > kMaxExtensionLength) {
        log->Log(XLOG_USER, "ERROR: Extension content length beyond 65535 in line %u! No POI created!", line);
        return false;
    }
    if (type.isEmpty()) {
        if (content.empty()) {
            return true;
        }
        log->Log(XLOG_USER,
                 "ERROR: Content type undefined in line %u! Use 'B' for binary and 'T' for text! "
                 "No POI created!",
                 line);
        return false;
    }
    if (type == QLatin1String("T")) {
        if (!content.empty()) {
            ext.m_data.assign(content.begin(), content.end());
            hasExtension = true;
        }
        return true;
    }
    if (type == QLatin1String("B")) {
        if (content.size() % 2 != 0) {
            log->Log(XLOG_USER, "ERROR: Invalid binary content in line %u! No POI created!", line);
            return false;
        }
        if (content.empty()) {
            return true;
        }
        ext.m_data.clear();
        ext.m_data.reserve(content.size() / 2);
        for (size_t i = 0; i < content.size(); i += 2) {
            const int hi = HexDigit(content[i]), lo = HexDigit(content[i + 1]);
            ext.m_data.push_back(hi >= 0 && lo >= 0 ? static_cast<uint8_t>(hi << 4 | lo)
                                                    : HexByte(content[i], content[i + 1]));
        }
        hasExtension = true;
        return true;
    }
    log->Log(XLOG_USER,
             "ERROR: Unknown content type in line %u! Use 'B' for binary and 'T' for text! No "
             "POI created!",
             line);
    return false;
}

bool IsTelephoneCharacter(char16_t c)
{
    return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
           c == '+' || c == '-' || c == '(' || c == ')';
}

bool IsValidTelephone(const QString& text)
{
    for (QChar c : text) {
        if (!IsTelephoneCharacter(c.unicode())) {
            return false;
        }
    }
    return true;
}

// One data row of the standard format made a POI, on a worker: everything but the country
// lookup (the country table is in the database) and the storing.
struct StdRow {
    bool blank = false;
    bool passedChecks = false; // field count and type right (progress messages)
    bool convertible = false;  // no error: the POI is to be stored
    bool lookUpCountry = false;
    std::string countryCode;
    DbPOI poi;
    bool hasExtension = false;
    DbPOIExtensionGeneric extension;
    DbPOIPrepared prepared;
    uint32_t telephonesLeftOut = 0;
    XLogCapture::Lines lines; // the row's messages after the country's
};

void ConvertStdRow(const CSVRow& row, uint32_t line, StdRow& out)
{
    XLogger* log = XLogger::Instance();
    // A row cut at the reader's line limit counts as one with the wrong number of fields.
    if (row.IsTruncated() || row.GetFieldCount() != StdCsvHandler::kColumns) {
        log->Log(XLOG_USER, "ERROR: Parameters in line %u are missing! No POI created!", line);
        return;
    }
    bool typeOk = false;
    const uint16_t type = row.GetField(kColType).trimmed().toUShort(&typeOk);
    if (!typeOk) {
        log->Log(XLOG_USER, "ERROR: Wrong type in line %u! No POI created!", line);
        return;
    }
    out.passedChecks = true;

    DbPOI& poi = out.poi;
    poi.m_type = type;
    poi.m_exportZone = kExportZone;
    bool error = false;

    // Country: the field without the blanks around it goes to the lookup (on the reading thread,
    // before the messages that follow here).
    const QString countryField = row.GetField(kColCountry);
    if (countryField.trimmed().isEmpty()) {
        log->Log(XLOG_USER, "ERROR: mandatory column 'Country Code' in line %u is missing! No POI created!", line);
        error = true;
    } else {
        out.lookUpCountry = true;
        out.countryCode = Latin1(countryField.trimmed());
    }

    poi.m_officialName = UpperLatin1(row.GetField(kColName));
    poi.m_postalCode = Latin1(row.GetField(kColPostalCode).trimmed());
    poi.m_cityName = UpperLatin1(row.GetField(kColCity));
    poi.m_streetName = UpperLatin1(row.GetField(kColStreet));
    poi.m_houseNumber = Latin1(row.GetField(kColHouseNumber));
    CleanTextField(poi.m_officialName, "Name", line);
    CleanTextField(poi.m_postalCode, "Postal Code", line);
    CleanTextField(poi.m_cityName, "City", line);
    CleanTextField(poi.m_streetName, "Street", line);
    CleanTextField(poi.m_houseNumber, "House Number", line);

    const QString importance = row.GetField(kColImportance);
    if (importance.trimmed().isEmpty()) {
        log->Log(XLOG_USER,
                 "ERROR: mandatory column 'National Importance' in line %u is missing! No POI "
                 "created!",
                 line);
        error = true;
    } else if (!ConvertImportance(importance, poi.m_nationalImportance)) {
        log->Log(XLOG_USER, "Warning: National importance '%s' in line %u is outside 0..255, its low 8 bits are used!",
                 Latin1(importance.trimmed()).c_str(), line);
    }

    const QString telephone = row.GetField(kColTelephone).trimmed();
    if (!IsValidTelephone(telephone)) {
        log->Log(XLOG_USER, "ERROR: telephone number in line %u is incorrect! No POI created!", line);
        error = true;
    } else if (KeepTelephone(Latin1(telephone), line, out.telephonesLeftOut)) {
        poi.m_telephone = Latin1(telephone);
    }

    const std::string sourceId = Latin1(row.GetField(kColSourceId));
    if (!sourceId.empty()) {
        poi.m_sourceIDPresent = true;
        poi.m_sourceID = LeadingNumber(sourceId);
    }

    if (!ConvertExtension(row.GetField(kColExtType), row.GetField(kColExtContent), line, out.extension,
                          out.hasExtension)) {
        error = true;
    }

    const QString lonField = row.GetField(kColLongitude);
    const QString latField = row.GetField(kColLatitude);
    if (lonField.trimmed().isEmpty()) {
        log->Log(XLOG_USER, "ERROR: mandatory column 'Longitude' in line %u is missing! No POI created!", line);
        error = true;
    }
    if (latField.trimmed().isEmpty()) {
        log->Log(XLOG_USER, "ERROR: mandatory column 'Latitude' in line %u is missing! No POI created!", line);
        error = true;
    }
    double lon = 0.0;
    double lat = 0.0;
    if (!error) {
        const bool lonRead = ReadCoordinate(lonField, "Longitude", line, " No POI created!", lon);
        const bool latRead = ReadCoordinate(latField, "Latitude", line, " No POI created!", lat);
        error = !lonRead || !latRead;
    }
    if (!error) {
        if (!IsUsableLongitude(lon) || !IsUsableLatitude(lat)) {
            log->Log(XLOG_USER,
                     "ERROR: position in line %u is outside the map (longitude -180..180, "
                     "latitude between -90 and 90)! No POI created!",
                     line);
            error = true;
        } else {
            SetPosition(poi, lat, lon);
        }
    }
    out.convertible = !error;
}

// The rest of a standard row on the reading thread, in the order of a row-by-row import: the
// country lookup and its messages, the row's other messages, the storing. Returns true when a
// POI was created.
bool FinishStdRow(StdRow& row, uint32_t line, CountryLookup& countries, Result& result)
{
    XLogger* log = XLogger::Instance();
    if (row.lookUpCountry) {
        row.poi.m_countryCode = countries.Find(row.countryCode);
        if (row.poi.m_countryCode == 0) {
            log->Log(XLOG_USER, "Warning: Unknown country code '%s' in line %u, the POI has no country!",
                     row.countryCode.c_str(), line);
        }
    }
    log->Replay(row.lines);
    result.telephonesLeftOut += row.telephonesLeftOut;
    if (!row.convertible) {
        return false;
    }
    if (!Store(row.poi, row.hasExtension ? &row.extension : nullptr, row.prepared)) {
        log->Log(XLOG_USER, "ERROR: POI of line %u could not be stored in the database!", line);
        result.storeFailed = true;
        return false;
    }
    return true;
}

// One data row of the non-standard format (at least 3 fields) made a POI, on a worker: all but
// the country lookup and the storing. The row's messages before the country column and those
// after it are kept apart: the lookup's own come between.
struct NonStdRow {
    bool skipped = false; // blank, a comment or ignored
    bool tooShort = false;
    bool convertible = false;
    bool lookUpCountry = false;
    std::string countryCode;
    DbPOI poi;
    DbPOIPrepared prepared;
    uint32_t telephonesLeftOut = 0;
    XLogCapture::Lines before, after;
};

void ConvertNonStdRow(const CsvHandler& handler, const CSVRow& row, uint32_t line, XLogCapture& capture, NonStdRow& out)
{
    XLogger* log = XLogger::Instance();
    DbPOI& poi = out.poi;
    poi.m_type = static_cast<uint16_t>(handler.m_poiType & 0xFFFF);
    poi.m_exportZone = kExportZone;
    poi.m_countryCode = static_cast<uint8_t>(handler.m_countryCode & 0xFF);
    bool error = false;

    const QString lonField = row.GetField(kNsLongitude);
    const QString latField = row.GetField(kNsLatitude);
    error = error || lonField.trimmed().isEmpty() || latField.trimmed().isEmpty();
    double lon = 0.0;
    double lat = 0.0;
    if (!error) {
        const bool lonRead = ReadCoordinate(lonField, "Longitude", line, "", lon);
        const bool latRead = ReadCoordinate(latField, "Latitude", line, "", lat);
        error = !lonRead || !latRead;
    }
    poi.m_officialName = UpperLatin1(row.GetField(kNsName));
    CleanTextField(poi.m_officialName, "Name", line);
    error = error || poi.m_officialName.empty();

    const int last = std::min(row.GetFieldCount() - 1, static_cast<int>(kNsSourceId));
    for (int col = kNsType; col <= last; ++col) {
        const QString field = row.GetField(col).trimmed();
        if (field.isEmpty()) {
            continue;
        }
        switch (col) {
        case kNsType: {
            // A type that is no number from 0 to 65535 leaves the POI the type of the file.
            bool ok = false;
            const uint16_t t = field.toUShort(&ok);
            if (ok)
                poi.m_type = t;
            else
                log->Log(XLOG_USER, "Warning: Wrong type '%s' in line %u, the type of the file is used!",
                         Latin1(field).c_str(), line);
            break;
        }
        case kNsCountry:
            out.before = capture.TakeLines();
            out.lookUpCountry = true;
            out.countryCode = Latin1(field);
            break;
        case kNsPostalCode:
            poi.m_postalCode = Latin1(field);
            CleanTextField(poi.m_postalCode, "Postal Code", line);
            break;
        case kNsCity:
            poi.m_cityName = Latin1(field);
            CleanTextField(poi.m_cityName, "City", line);
            break;
        case kNsStreet:
            poi.m_streetName = Latin1(field);
            CleanTextField(poi.m_streetName, "Street", line);
            break;
        case kNsHouseNumber:
            poi.m_houseNumber = Latin1(field);
            CleanTextField(poi.m_houseNumber, "House Number", line);
            break;
        case kNsImportance:
            if (!ConvertImportance(field, poi.m_nationalImportance)) {
                log->Log(XLOG_USER,
                         "Warning: National importance '%s' in line %u is outside 0..255, its low 8 bits are used!",
                         Latin1(field).c_str(), line);
            }
            break;
        case kNsTelephone:
            // The map cannot hold such a number; the POI is kept without it.
            if (!IsValidTelephone(field)) {
                log->Log(XLOG_USER, "Warning: telephone number in line %u is incorrect and is left out!", line);
                ++out.telephonesLeftOut;
            } else if (KeepTelephone(Latin1(field), line, out.telephonesLeftOut)) {
                poi.m_telephone = Latin1(field);
            }
            break;
        case kNsSourceId:
            poi.m_sourceIDPresent = true;
            poi.m_sourceID = LeadingNumber(Latin1(field));
            break;
        default:
            break;
        }
    }

    if (!error) {
        if (!IsUsableLongitude(lon) || !IsUsableLatitude(lat)) {
            log->Log(XLOG_USER,
                     "ERROR: position in line %u is outside the map (longitude -180..180, "
                     "latitude between -90 and 90)!",
                     line);
            error = true;
        } else {
            SetPosition(poi, lat, lon);
        }
    }
    if (error) {
        log->Log(XLOG_USER, "ERROR in line %u! No POI created!", line);
        return;
    }
    out.convertible = true;
}

// The rest of a non-standard row on the reading thread, in the order of a row-by-row import.
// Returns true when a POI was created.
bool FinishNonStdRow(NonStdRow& row, uint32_t line, CountryLookup& countries, Result& result)
{
    XLogger* log = XLogger::Instance();
    log->Replay(row.before);
    if (row.lookUpCountry) {
        const uint8_t id = countries.Find(row.countryCode);
        if (id == 0) {
            log->Log(XLOG_USER, "Warning: Unknown country code '%s' in line %u, the country code of the file is used!",
                     row.countryCode.c_str(), line);
        } else {
            row.poi.m_countryCode = id;
        }
    }
    log->Replay(row.after);
    result.telephonesLeftOut += row.telephonesLeftOut;
    if (!row.convertible) {
        return false;
    }
    if (!Store(row.poi, nullptr, row.prepared)) {
        log->Log(XLOG_USER, "ERROR: POI of line %u could not be stored in the database!", line);
        result.storeFailed = true;
        return false;
    }
    return true;
}

bool IsCommentOrIgnored(const CSVRow& row)
{
    return row.GetFieldCount() == 1 || row.GetField(0).trimmed().startsWith(QLatin1Char(';'));
}

void LogClosing(const Result& result)
{
    XLogger::Instance()->Log(XLOG_USER, "%u lines processed", result.lines);
    XLogger::Instance()->Log(XLOG_USER, "%u POIs created", result.poisCreated);
    if (result.rowsRejected != 0)
        XLogger::Instance()->Log(XLOG_USER, "%u data rows left out (no POI created)", result.rowsRejected);
    if (result.telephonesLeftOut != 0)
        XLogger::Instance()->Log(XLOG_USER, "%u telephone numbers left out", result.telephonesLeftOut);
}

template <class Rows>
bool ParseFile(const CsvHandler& handler, const MrString& fileName, uint32_t openFailureId, Result& result, Rows rows)
{
    result = Result();
    XLogger::Instance()->Log(XLOG_INPUT_FILES, "%%Parsing POI file %s", fileName.ToLatin1().c_str());
    File file(fileName, File::kGenericRead, File::kShareRead, File::kOpenExisting, File::kAttributeNormal);
    if (file.Open() != kStreamOk) {
        XLogger::Instance()->Log(openFailureId, "Error: Could not open file!");
        XLogger::Instance()->LogDetail(openFailureId, "POI file: %s", fileName.ToUtf8().c_str());
        return false;
    }
    result.opened = true;
    try {
        rows(handler, file, result);
    } catch (const dbException& e) {
        XLogger::Instance()->Log(XLOG_USER, "ERROR: Database error while importing %s: %s", fileName.ToLatin1().c_str(),
                                 e.getMsg());
        result.storeFailed = true;
    }
    file.Close();
    if (result.readFailed) {
        XLogger::Instance()->Log(XLOG_USER, "ERROR: Reading %s failed after line %u!", fileName.ToLatin1().c_str(),
                                 result.lines);
    }
    return result.Succeeded();
}

} // namespace

void ParseStandardRows(const CsvHandler& handler, InputStream& input, Result& result)
{
    XLogger* log = XLogger::Instance();
    WatchedStream stream(input);
    CSVParser parser(&stream, QChar(';'));
    parser.AcceptUtf8Bom();
    CountryLookup countries;
    CSVRow* row = nullptr;
    bool header = false;
    while (!header && (row = parser.ReadRow()) != nullptr) {
        ++result.lines;
        header = !row->IsEmptyLine();
    }
    if (header) {
        // The rows are made POIs on the worker pool; this thread looks up the countries, logs
        // and stores in file order.
        auto work = [](uint32_t line, const CSVRow& r, StdRow& out) {
            if (r.IsEmptyLine()) {
                out.blank = true;
                return;
            }
            XLogCapture capture;
            ConvertStdRow(r, line, out);
            out.lines = capture.TakeLines();
            // The record as the POI store keeps it, but for the country and the extension
            // reference this thread cannot know yet.
            if (out.convertible)
                PrepareNewPOI(out.poi, out.hasExtension ? &out.extension : nullptr, out.prepared);
        };
        csvpipeline::ForEachLine<StdRow>(
            WorkerPool::Shared(), parser, QChar(';'), result.lines, work, [&](uint32_t line, bool, StdRow& out) {
                result.lines = line;
                if (out.blank) {
                    return true;
                }
                if (FinishStdRow(out, line, countries, result)) {
                    ++result.poisCreated;
                } else {
                    ++result.rowsRejected;
                }
                if (out.passedChecks && line % kProgressEvery == 0) {
                    log->Log(XLOG_PROGRESS, "...%u of %u lines imported", line, handler.m_numberOfLines);
                }
                return true;
            });
    }
    result.readFailed = result.readFailed || stream.Failed() || parser.ReadFailed();
    LogClosing(result);
}

void ParseNonStandardRows(const CsvHandler& handler, InputStream& input, Result& result)
{
    WatchedStream stream(input);
    CSVParser parser(&stream, QChar(','));
    parser.AcceptUtf8Bom();
    CountryLookup countries;
    // As for the standard format: the rows are made POIs on the worker pool, this thread looks
    // up the countries, logs and stores in file order.
    auto work = [&handler](uint32_t line, const CSVRow& r, NonStdRow& out) {
        if (r.IsEmptyLine() || IsCommentOrIgnored(r)) {
            out.skipped = true;
            return;
        }
        if (r.IsTruncated() || r.GetFieldCount() < NonStdCsvHandler::kMinColumns) {
            out.tooShort = true;
            return;
        }
        XLogCapture capture;
        ConvertNonStdRow(handler, r, line, capture, out);
        out.after = capture.TakeLines();
        if (out.convertible)
            PrepareNewPOI(out.poi, nullptr, out.prepared);
    };
    csvpipeline::ForEachLine<NonStdRow>(
        WorkerPool::Shared(), parser, QChar(','), result.lines, work, [&](uint32_t line, bool, NonStdRow& out) {
            result.lines = line;
            if (out.skipped) {
                return true;
            }
            if (out.tooShort) {
                XLogger::Instance()->Log(XLOG_USER, "ERROR in line %u! No POI created!", line);
                ++result.rowsRejected;
                return true;
            }
            if (FinishNonStdRow(out, line, countries, result)) {
                ++result.poisCreated;
            } else {
                ++result.rowsRejected;
            }
            return true;
        });
    result.readFailed = result.readFailed || stream.Failed() || parser.ReadFailed();
    LogClosing(result);
}

bool ParseStandard(const CsvHandler& handler, const MrString& fileName, Result& result)
{
    return ParseFile(handler, fileName, XLOG_USER, result, ParseStandardRows);
}

bool ParseNonStandard(const CsvHandler& handler, const MrString& fileName, Result& result)
{
    return ParseFile(handler, fileName, XLOG_INPUT_FILES, result, ParseNonStandardRows);
}

bool CleanTextField(std::string& text, const char* column, uint32_t line, uint32_t logId)
{
    if (!RemoveControlCharacters(text))
        return false;
    XLogger::Instance()->Log(logId, "Warning: Control characters removed from column '%s' in line %u!", column, line);
    return true;
}

} // namespace PoiCsvImport
