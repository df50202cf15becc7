#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"

class DbAdministrative;

class DbWorld
{
    QVF_DB_RECORD(DbWorld)
public:


    dbArray<dbReference<DbAdministrative>> m_countries;
};
