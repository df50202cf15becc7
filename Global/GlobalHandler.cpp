/*
 * Replaces the country table in the database with the built-in rows. Run removes what is stored,
 * then BuildDbCountryCodeTable turns each row into a record and passes it to InsertCountryCode. A
 * failure is logged and asserted at both levels, but Run returns nothing, so its caller cannot
 * tell from the call itself.
 */
#include "Global/GlobalHandler.h"

#include "DatabaseInterface/ProDatabase/dbCursor.h"
#include "Global/CountryTable.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

GlobalHandler::GlobalHandler() = default;

GlobalHandler::~GlobalHandler() = default;

void GlobalHandler::Run()
{
    XLogger* log = XLogger::Instance();
    log->Log(XLOG_PROGRESS, "Start GlobalHandler...");
    {
        // The inner block ends the cursor's life here, so the update cursor is gone before the
        // inserts begin.
        dbCursor<DbCountryCode> cursor(dbCursorForUpdate);
        if (cursor.select() > 0) {
            cursor.removeAllSelected();
        }
    }
    log->Log(XLOG_PROGRESS, "Creating CountryCode-Elements in the database...");
    if (!BuildDbCountryCodeTable()) {
        log->Log(XLOG_PROGRESS, "Error in Function BuildDbCountryCodeTable");
        AssertionFailed("Global\\GlobalHandler", 73);
    }
    log->Log(XLOG_PROGRESS, "GlobalHandler finished");
}

bool GlobalHandler::BuildDbCountryCodeTable()
{
    // Turns false at the first refused row and stays so. The insert stands to the left of &&
    // below, so it still runs for later rows.
    bool allInserted = true;
    for (const CountryTable::Country& row : CountryTable::Rows()) {
        DbCountryCode record;
        record.m_id = row.id;
        record.m_name = row.name;
        record.m_iso2 = row.iso2;
        record.m_iso3 = row.iso3;
        record.m_licensePlate = row.licensePlate;
        record.m_countryIdTMC = row.countryIdTMC;
        record.m_countryCodeTMC = row.countryCodeTMC;
        record.m_locationTableArray.clear();
        // The list's order is kept in the stored array, and an empty list leaves the array empty.
        for (const CountryTable::LocationTable& t : row.locationTables) {
            DbLocationTable element;
            element.m_locationTableNumberTMC = t.number;
            element.m_startTMCExport = false;
            element.m_conditionalAccessType = t.conditionalAccess;
            record.m_locationTableArray.push_back(element);
        }
        // A refused row does not stop the walk.
        allInserted = InsertCountryCode(record) && allInserted;
    }
    return allInserted;
}

bool GlobalHandler::InsertCountryCode(const DbCountryCode& record)
{
    // A null reference from insert means that the record was not stored.
    if (insert(record).isNull()) {
        XLogger::Instance()->Log(XLOG_PROGRESS, "Error : DbCountryCode cannot inserted");
        AssertionFailed("Global\\GlobalHandler", 1306);
        return false;
    }
    return true;
}
