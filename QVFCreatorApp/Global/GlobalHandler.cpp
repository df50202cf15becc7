/*
 * Copies the country rows of a CSV file into the cluster database, one record with one location
 * table per row. The configuration must be set before Run, which opens the file, reads the header
 * and then loops over the rows. A missing configuration, an unopened file or a bad header ends the
 * run at once, while a failed insert only turns the result to false.
 */
#include "QVFCreatorApp/Global/GlobalHandler.h"

#include "DatabaseInterface/DatabaseCluster/Global/DbCountryCode.h"
#include "DatabaseInterface/ProDatabase/ProDatabase.h"
#include "Global/CountryCodeReader.h"
#include "QVFCreatorApp/Configuration/ClusterDbConfig.h"
#include "QVFCreatorApp/Platform/PlatformInfo.h"
#include "Tailor/AssertionHandler.h"
#include "VyCommon/XLogger.h"

namespace gui {

GlobalHandler::GlobalHandler() : m_filePath(GetModuleDirectory() + MrString(kFileName)) {}

GlobalHandler::~GlobalHandler() = default;

bool GlobalHandler::Run()
{
    XLogger* log = XLogger::Instance();
    // Reset ahead of the early returns, so that a run that fails to open the file reports 0
    // countries and not the count of the run before.
    m_inserted = 0;
    log->Log(XLOG_PROGRESS, "Start GlobalHandler...");
    if (m_config == nullptr) {
        AssertionFailed("GlobalHandler", 52);
        return false;
    }
    CountryCodeReader reader;
    reader.SetDirectory(m_config->m_countryCodeFolder);
    reader.SetFileName(m_filePath);
    if (!reader.Open()) {
        log->Log(XLOG_PROGRESS, "Error: can't open File for inserting the CountryCode !");
        log->Log(XLOG_PROGRESS, "Country code file: %s",
                 (reader.GetDirectory() + reader.GetFileName()).ToUtf8().c_str());
        AssertionFailed("GlobalHandler", 63);
        return false;
    }
    if (!reader.ReadHeader()) {
        log->Log(XLOG_PROGRESS, "Error: can't read Header of File %s", m_filePath.ToUtf8().c_str());
        return false;
    }
    bool complete = true;
    CountryCodeRecord r;
    while (reader.ReadRecord(r)) {
        DbCountryCode record;
        // The id is a single byte, so country codes have to stay within 0 to 255 to remain
        // distinct; 300 would become 44.
        record.m_id = static_cast<uint8_t>(r.m_countryCode);
        record.m_name = r.m_name.ToLatin1();
        record.m_officialName = r.m_officialName.ToLatin1();
        record.m_iso2 = r.m_iso2.ToLatin1();
        record.m_iso3 = r.m_iso3.ToLatin1();
        record.m_licensePlate = r.m_licensePlate.ToLatin1();
        record.m_countryIdTMC = r.m_tmcCountryId;
        record.m_countryCodeTMC = r.m_tmcCountryCode;
        // A row carries one location table number, so the array of a new record gets exactly one
        // entry, with its export flag off.
        DbLocationTable table;
        table.m_locationTableNumberTMC = r.m_locationTableNumber;
        table.m_startTMCExport = false;
        record.m_locationTableArray.push_back(table);
        record.m_internalCountryCodeFrom = r.m_internalCodeFrom;
        record.m_internalCountryCodeTo = r.m_internalCodeTo;
        // A null result means the country was not stored. The loop goes on, so one refused row
        // does not cost the countries after it, but Run then answers false.
        if (insert(record).isNull()) {
            log->Log(XLOG_PROGRESS, "Error : DbCountryCode cannot inserted");
            complete = false;
            continue;
        }
        ++m_inserted;
    }
    // The reader closes the file at its end; a line it could not read leaves it open, and the
    // countries after that line are missing.
    if (reader.IsOpen()) {
        log->Log(XLOG_PROGRESS, "ERROR: The country code file %s could not be read after %d countries!",
                 (reader.GetDirectory() + reader.GetFileName()).ToUtf8().c_str(), m_inserted);
        complete = false;
    }
    // Needed for the unreadable-line case, where the file is still open. It must stay behind the
    // IsOpen test, because closing first would remove the only sign that rows are missing.
    reader.Close();
    return complete;
}

} // namespace gui
