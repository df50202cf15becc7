/*
 * Turns a store list into POI records, one per usable data row. Parse opens the file, skips the
 * header, fills a DbPOI from fixed column positions, resolves the country through a database
 * lookup and inserts the record, while TypeOfChain picks the type from the chain column. A store
 * with an unknown country is logged and passed over without ending the import.
 */
#include "Import/POIFI/ALDIPOIHandler.h"

#include <memory>

#include "Configuration/POICsv/CsvHandler.h"
#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/DatabaseCluster/POI/DbPOI.h"
#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Export/ExportPOI/POIAssert.h"
#include "VyCommon/File.h"
#include "VyCommon/InputStreamBuffer.h"
#include "VyCommon/MercatorGeometry.h"
#include "VyCommon/QVFHelper/CSVParser.h"
#include "VyCommon/XLogger.h"

uint16_t ALDIPOIHandler::TypeOfChain(const std::string& chain)
{
    if (chain == "ALDI NORD")
        return 1800;
    // The literal is split because a hex escape takes in every hex digit that follows, and the D
    // after \xDC is one.
    if (chain == "ALDI S\xDC"
                 "D")
        return 1801;
    if (chain == "HOFER")
        return 1802;
    // Any other text gets the same type as the first chain. The comparison is exact, so "HOFER "
    // with a trailing blank ends here too.
    return 1800;
}

bool ALDIPOIHandler::Parse(const std::string& path, int32_t exportZone)
{
    // Reset before the file is opened, so a failed open leaves a count of 0 and not that of an
    // earlier call.
    m_created = 0;
    std::unique_ptr<File> file(File::CreateReader(MrString(path.c_str())));
    bool opened = file && file->Open() == 0;
    XLogger::Instance()->Log(poilog::kFiles, "Parsing ALDI POI file %s", path.c_str());
    if (!opened) {
        XLogger::Instance()->Log(poilog::kFiles, "Error: Could not open file!");
        XLogger::Instance()->Log(poilog::kError, "ERROR: Store list file %s cannot be opened!", path.c_str());
        return false;
    }
    // The buffer works on the raw file pointer, so the file object must outlive it.
    InputStreamBuffer buffer(file.get(), 10240);
    CSVParser parser(&buffer, QChar(';'));
    bool header = true;
    while (CSVRow* row = parser.ReadRow()) {
        if (header) {
            header = false;
            continue;
        }
        // Column 8 is the highest one read below, hence at least nine fields.
        if (row->IsEmptyLine() || row->GetFieldCount() < 9)
            continue;
        auto field = [&](int i) { return CsvHandler::ToLatin1(row->GetField(i)); };
        auto upperTrimmed = [&](int i) { return CsvHandler::ToLatin1(row->GetField(i).trimmed().toUpper()); };
        DbPOI poi;
        poi.m_type = TypeOfChain(field(1));
        poi.m_exportZone = exportZone;
        poi.m_officialName = upperTrimmed(1);
        poi.m_postalCode = CsvHandler::ToLatin1(row->GetField(4).trimmed());
        poi.m_cityName = upperTrimmed(5);
        poi.m_streetName = upperTrimmed(6);
        // The licence-plate code is a bound parameter of the lookup, never part of the query text.
        dbCursor<DbCountryCode> country;
        int found = country.select(dbQuery("m_licensePlate=", field(3)));
        POI_ASSERT(found == 1);
        if (found > 0) {
            poi.m_countryCode = country->m_id;
        } else {
            XLogger::Instance()->Log(poilog::kError,
                                     "Warning: unknown licence-plate code '%s' in store list %s; store not imported.",
                                     field(3).c_str(), path.c_str());
            // Leaves before insert and the counter, so the store is neither stored nor counted.
            continue;
        }
        MercatorPosition pos;
        // Latitude comes first in this call: it is column 8, and the longitude is column 7.
        pos.SetFromDegrees(CsvHandler::ToDegrees(row->GetField(8)), CsvHandler::ToDegrees(row->GetField(7)));
        poi.m_position.m_x = pos.m_x;
        poi.m_position.m_y = pos.m_y;
        insert(poi);
        ++m_created;
    }
    file->Close();
    XLogger::Instance()->Log(poilog::kFiles, "%d ALDI POIs created", int(m_created));
    return true;
}
