/*
 * Reads the rows of TMC location-table files into typed entries. Each concrete reader names its
 * columns in ReadHeader, which stores their positions through FindColumns; its ReadLine then has
 * ReadRow fetch a row that is long enough and converts the fields at those positions. The current
 * row, the line counter and the country cache live in the shared base, so a reader handles one
 * file at a time and needs Open, then ReadHeader, before ReadLine. NameIdReader also wraps this
 * sequence in ReadFile and keeps the names in a map.
 */
#include "Import/TmcFI/DATReader/LocationTableReaders.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Platform/Platform.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace {

constexpr long kUnitedStatesCid = 999; // a CID without a record that still means country code 1

// Compares byte by byte, so names of different length never match. The bytes are made unsigned
// because tolower is undefined for negative values other than EOF, which bytes of UTF-8 names
// could otherwise be.
bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y && std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

void LocationTableLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LocationTableLog(const char* format, ...)
{
    // Longer messages are cut to 1023 characters by vsnprintf.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished line goes through "%s" so that a percent sign in a file or folder name is not
    // taken as a format again.
    XLogger::Instance()->Log(XLOG_PROGRESS, "%s", line);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// LocationTableReader

LocationTableReader::LocationTableReader(const char* source, uint8_t minimumColumns, CountMessage message)
    : m_source(source), m_countMessage(message)
{
    // Inherited from DATReader, so it cannot stand in the initializer list.
    m_minimumColumns = minimumColumns;
}

std::vector<std::string> LocationTableReader::FilesNamedCaseBlind(const std::string& folder, const std::string& name)
{
    std::vector<std::string> found;
    std::error_code ec;
    const std::filesystem::path dir(Platform::NativePath(folder.empty() ? std::string(".") : folder));
    // The error_code overloads report failures without throwing; a folder that cannot be listed
    // gives an empty result.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (SameTextIgnoringCase(file, name) && it->is_regular_file(ec))
            found.push_back(file);
    }
    // Directory order is unspecified; sorting makes the two names in Open's error message the same
    // on every run.
    std::sort(found.begin(), found.end());
    return found;
}

// Clears what belongs to the previous file, including the country cache, so one reader object can
// be used for several files. The column positions are reset later, by FindColumns.
bool LocationTableReader::Open()
{
    m_lineNumber = 0;
    m_refusedRows = 0;
    m_firstRefused.clear();
    m_countryOfCid.clear();
    const std::string folder = GetDirectory().ToUtf8();
    const std::string name = GetFileName().ToUtf8();
    std::error_code ec;
    // Folder and name are joined as they are, so the folder has to end with its separator.
    if (!std::filesystem::is_regular_file(Platform::NativePath(folder + name), ec)) {
        const std::vector<std::string> files = FilesNamedCaseBlind(folder, name);
        if (files.size() > 1) {
            Close();
            LocationTableLog("Error: can't open File %s: the files %s and %s of folder %s differ only in case",
                             name.c_str(), files[0].c_str(), files[1].c_str(), folder.c_str());
            return false;
        }
        // Keeps the spelling found on disk, which DATReader::Open and later messages then use.
        // With no match the name stays as set and DATReader::Open deals with the absent file.
        if (files.size() == 1)
            SetFileName(MrString(files[0].c_str()));
    }
    return DATReader::Open();
}

bool LocationTableReader::FindColumns(const std::vector<Column>& columns, int assertLine, bool reportMissing)
{
    m_used.clear();
    // Resetting all positions first keeps those of an earlier file from surviving when the header
    // fails or a column is missing. The search below stops at the first missing column, so the
    // ones after it stay at kColumnNotFound.
    for (const Column& c : columns)
        *c.position = kColumnNotFound;
    const bool header = ReadColumnNames(m_minimumColumns);
    m_lineNumber = 1;
    if (!header)
        return false;
    for (const Column& c : columns) {
        *c.position = FindColumn(c.name);
        if (*c.position == kColumnNotFound) {
            if (reportMissing) {
                LocationTableLog("Error: not all tables of File %s are initialized", GetFileName().ToUtf8().c_str());
                if (assertLine != 0)
                    AssertionFailed(m_source, assertLine);
            }
            return false;
        }
        m_used.push_back(*c.position);
    }
    return true;
}

bool LocationTableReader::ReadRow(bool exact, int assertLine)
{
    // A short row is refused and the reading goes on with the next one: the rows after it are
    // data like any other.
    for (;;) {
        if (!ReadDataLine(m_fields))
            return false;
        ++m_lineNumber;
        const size_t count = m_fields.size();
        size_t needed = m_minimumColumns;
        bool refused = exact ? count != needed : count < needed;
        if (!refused && !m_used.empty()) {
            // A header may name more columns than the minimum: a row must still reach every used one.
            const size_t reach = size_t(*std::max_element(m_used.begin(), m_used.end())) + 1;
            // With a minimum of 5 and a used column at position 7, reach is 8: a row of 6 fields
            // passes the minimum but is refused here, since Field would index past its end. The
            // log then names 8 as the needed count.
            if (count < reach) {
                needed = reach;
                refused = true;
            }
        }
        if (!refused)
            return true;
        LocationTableLog(m_countMessage == CountMessage::ColumnCounter
                             ? "Error: Differences in TokenizeCounter %d to COLUMN_COUNTER %d"
                             : "Error: Differences in TokenizeCounter %d to m_columnCounter %d",
                         static_cast<int>(count), static_cast<int>(needed));
        LocationTableLog("Error: row of File %s line %d refused", GetFileName().ToUtf8().c_str(), m_lineNumber);
        // Only the first refused row is described; later ones just raise the count.
        if (m_refusedRows++ == 0)
            m_firstRefused = "line " + std::to_string(m_lineNumber) + " of " + (GetDirectory() + GetFileName()).ToUtf8();
        if (assertLine != 0)
            AssertionFailed(m_source, assertLine);
    }
}

// Looks each CID up once per opened file and remembers the answer, unknown ones as -1. An unknown
// CID therefore costs no second query, but it is still reported for each row that carries it, and
// the row is kept with code 0.
uint8_t LocationTableReader::CountryCodeOf(uint8_t cidPosition, int assertLine)
{
    const long cid = Whole(cidPosition);
    auto known = m_countryOfCid.find(cid);
    if (known == m_countryOfCid.end()) {
        int code = -1;
        // A CID outside 16 bits skips the query and counts as unknown.
        if (cid >= 0 && cid <= 0xFFFF) {
            dbCursor<DbCountryCode> countries;
            if (countries.select(dbQuery("m_countryIdTMC=", static_cast<int32_t>(cid))) > 0)
                code = countries->m_countryCodeTMC;
        }
        // A database record for this CID takes precedence; the fixed code applies only when the
        // lookup gave none.
        if (code < 0 && cid == kUnitedStatesCid)
            code = 1;
        known = m_countryOfCid.emplace(cid, code).first;
    }
    if (known->second >= 0)
        return static_cast<uint8_t>(known->second);
    AssertionFailed(m_source, assertLine);
    LocationTableLog("Error: unknown CountryCode %ld in DbCountryCode", cid);
    LocationTableLog("Error: row of File %s line %d has country code 0", GetFileName().ToUtf8().c_str(), m_lineNumber);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// VersionReader

VersionReader::VersionReader() : LocationTableReader("VersionReader", 5, CountMessage::ColumnCounter) {}

bool VersionReader::ReadHeader()
{
    // With assertLine 0 a missing column is logged but raises no assertion.
    return FindColumns({{"CID", &m_cid}, {"TABCD", &m_tabcd}, {"VERSION", &m_version}}, 0);
}

bool VersionReader::ReadLine(LocationDataSetEntry& entry)
{
    // The exact check also refuses rows with more than five fields, unlike in the other readers.
    if (!ReadRow(true, 0))
        return false;
    entry.m_countryCode = CountryCodeOf(m_cid, 161);
    // Byte keeps the low 8 bits, so a table number of 257 would be stored as 1.
    entry.m_locationTableNumber = Byte(m_tabcd);
    entry.m_version = Text(m_version);
    return true;
}

// ---------------------------------------------------------------------------------------------
// LocationPointsReader

LocationPointsReader::LocationPointsReader()
    : LocationTableReader("LocationPointsReader", 26, CountMessage::MemberColumnCounter)
{
}

bool LocationPointsReader::ReadHeader()
{
    return FindColumns({{"CID", &m_cid},
                        {"TABCD", &m_tabcd},
                        {"LCD", &m_lcd},
                        {"SEG_LCD", &m_segLcd},
                        {"ROA_LCD", &m_roaLcd},
                        {"N1ID", &m_n1id},
                        {"N2ID", &m_n2id},
                        {"XCOORD", &m_xcoord},
                        {"YCOORD", &m_ycoord},
                        {"CLASS", &m_class},
                        {"TCD", &m_tcd},
                        {"STCD", &m_stcd}},
                       125);
}

// For example 1345678 becomes 13.45678 and -1345678 becomes -13.45678, while 52.5 and exactly 100
// are returned unchanged.
double LocationPointsReader::Degrees(double value)
{
    // Values beyond +-100 degrees cannot be degrees: they are 1/100000 degree, negative ones too.
    return (value > 100.0 || value < -100.0) ? value / 100000.0 : value;
}

// The entry is written only after a row was accepted, so at the end of the data it still holds the
// previous row.
bool LocationPointsReader::ReadLine(LocationPointEntry& entry)
{
    if (!ReadRow(false, 172))
        return false;
    entry.m_countryCode = CountryCodeOf(m_cid, 194);
    entry.m_locationTableNumber = Byte(m_tabcd);
    entry.m_locationCode = Unsigned(m_lcd);
    entry.m_segmentLocationCode = Unsigned(m_segLcd);
    entry.m_roadLocationCode = Unsigned(m_roaLcd);
    entry.m_firstNameId = Unsigned(m_n1id);
    entry.m_secondNameId = Unsigned(m_n2id);
    entry.m_class = Class(m_class);
    entry.m_type = Byte(m_tcd);
    entry.m_subtype = Byte(m_stcd);
    entry.m_latitude = Degrees(ToReal(Text(m_ycoord)));
    entry.m_longitude = Degrees(ToReal(Text(m_xcoord)));
    return true;
}

// ---------------------------------------------------------------------------------------------
// LinearReferenceReader

LinearReferenceReader::LinearReferenceReader()
    : LocationTableReader("LinearReferenceReader", 0, CountMessage::MemberColumnCounter)
{
}

// Runs again for each file the object reads, because the same column may stand at another position
// in the next one.
bool LinearReferenceReader::ReadHeader()
{
    return FindColumns({{"CID", &m_cid},
                        {"TABCD", &m_tabcd},
                        {"LCD", &m_lcd},
                        {"N1ID", &m_n1id},
                        {"N2ID", &m_n2id},
                        {"ROADNUMBER", &m_roadNumber},
                        {"RNID", &m_rnid},
                        {"CLASS", &m_class},
                        {"TCD", &m_tcd},
                        {"STCD", &m_stcd}},
                       119);
}

bool LinearReferenceReader::ReadLine(LinearReferenceEntry& entry)
{
    // Even with the minimum still at 0, a row must reach the last used column, so the conversions
    // below stay inside the row.
    if (!ReadRow(false, 166))
        return false;
    entry.m_countryCode = CountryCodeOf(m_cid, 188);
    entry.m_locationTableNumber = Byte(m_tabcd);
    entry.m_locationCode = Unsigned(m_lcd);
    entry.m_firstNameId = Unsigned(m_n1id);
    entry.m_secondNameId = Unsigned(m_n2id);
    entry.m_roadNumber = Text(m_roadNumber);
    entry.m_roadNameId = Unsigned(m_rnid);
    entry.m_class = Class(m_class);
    entry.m_type = Byte(m_tcd);
    entry.m_subtype = Byte(m_stcd);
    return true;
}

// ---------------------------------------------------------------------------------------------
// OffsetLocationIdReader

OffsetLocationIdReader::OffsetLocationIdReader()
    : LocationTableReader("OffsetLocationIdReader", 5, CountMessage::ColumnCounter)
{
}

bool OffsetLocationIdReader::ReadHeader()
{
    return FindColumns({{"CID", &m_cid},
                        {"TABCD", &m_tabcd},
                        {"LCD", &m_lcd},
                        {"NEG_OFF_LCD", &m_negOffLcd},
                        {"POS_OFF_LCD", &m_posOffLcd}},
                       195);
}

bool OffsetLocationIdReader::ReadLine(LocationEntry& entry)
{
    // Rows longer than the minimum are accepted; the extra fields are ignored.
    if (!ReadRow(false, 105))
        return false;
    entry.m_countryCode = CountryCodeOf(m_cid, 128);
    entry.m_locationTableNumber = Byte(m_tabcd);
    entry.m_locationCode = Unsigned(m_lcd);
    entry.m_negativeOffsetLocationCode = Unsigned(m_negOffLcd);
    entry.m_positiveOffsetLocationCode = Unsigned(m_posOffLcd);
    return true;
}

// ---------------------------------------------------------------------------------------------
// NameIdReader

NameIdReader::NameIdReader() : LocationTableReader("NameIdReader", 4, CountMessage::ColumnCounter)
{
    // Room for the expected number of names up front avoids rehashing while the file is read.
    m_names.reserve(kNameBuckets);
}

NameIdReader::~NameIdReader()
{
    ClearNames();
}

bool NameIdReader::ReadHeader()
{
    // A missing column is reported by the caller ("Error: can't read Header of File %s").
    return FindColumns({{"CID", &m_cid}, {"NID", &m_nid}, {"NAME", &m_name}}, 0, false);
}

bool NameIdReader::ReadLine(NamePair& entry)
{
    if (!ReadRow(false, 117))
        return false;
    // Unlike in the other readers no country is looked up, so reading names needs no database
    // query. Only the low 8 bits remain: CID 999 is kept as 231.
    entry.m_cid = Byte(m_cid);
    entry.m_nameId = Unsigned(m_nid);
    entry.m_name = Text(m_name);
    return true;
}

// Does not empty the map first: names from several files add up until ClearNames is called.
bool NameIdReader::ReadFile()
{
    if (!Open())
        return false;
    if (!ReadHeader()) {
        LocationTableLog("Error: can't read Header of File %s", GetFileName().ToUtf8().c_str());
        AssertionFailed("NameIdReader", 242);
        return false;
    }
    NamePair pair;
    // The id alone is the key, so the same id under another CID replaces the earlier name too.
    while (ReadLine(pair))
        m_names[pair.m_nameId] = pair.m_name;
    Close();
    return true;
}

void NameIdReader::ClearNames()
{
    m_names.clear();
}

// The pointer leads into the map. It survives later insertions, but ClearNames or the end of the
// reader invalidates it, and reading the same id again changes the text behind it.
const std::string* NameIdReader::FindName(uint32_t nameId) const
{
    const auto it = m_names.find(nameId);
    return it == m_names.end() ? nullptr : &it->second;
}
