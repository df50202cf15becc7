#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/DatabaseShared/ExportZone/DbExportZone.h"
#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "VyCommon/VyContainer/VyArray.h"

class DbAdministrative;

class DbWorld {
    QVF_DB_RECORD(DbWorld)
public:
    // The country whose first name is the text (byte for byte).
    bool FindCountry(const std::string& name, dbReference<DbAdministrative>& out) const;
    // The country of the name, or a new country area (with a new DbCountry) appended to
    // m_countries; true when it existed. The name itself is not stored here.
    bool AddCountry(const std::string& name, dbReference<DbAdministrative>& out);
    // The order-8 (order8 set) or alternative areas of every country whose export zone is one of
    // zones, appended to out.
    void CollectCountryAreas(const std::vector<DbExportZone>& zones, VyArrayExtL<dbReference<DbAdministrative>>& out,
                             bool order8) const;

    dbArray<dbReference<DbAdministrative>> m_countries;
};
