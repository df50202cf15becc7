#pragma once
// Persistent record classes; the stored field lists are in the schema .cpp of their database.

#include <cstdint>
#include <string>

#include "DatabaseInterface/ProDatabase/DbTypes.h"
#include "DatabaseInterface/DatabaseShared/DbCoord.h"

class DbAdministrativeCluster;
class DbAlternativeAdministrative;
class DbCountry;
class DbOrder8;
class DbSmallestUnit;
class DbString;

class DbAdministrative
{
    QVF_DB_RECORD(DbAdministrative)
public:


    dbReference<DbOrder8> m_order8;
    dbReference<DbAlternativeAdministrative> m_alternativeAdministrative;
    dbReference<DbAdministrativeCluster> m_administrativeCluster;
    dbReference<DbCountry> m_country;
    dbArray<dbReference<DbString>> m_names;
    dbReference<DbAdministrative> m_parent;
    dbArray<dbReference<DbAdministrative>> m_childs;
    dbArray<dbReference<DbSmallestUnit>> m_smallestUnits;
    dbRectangle m_rect;
    dbArray<dbReference<DbString>> m_adornment;
    int32_t m_population = 0;
    DbCoord m_cityCenter;
    bool m_cityCenterValid = false;
    bool m_isAnonymouse = false;
    bool m_isCapitalOfCountry = false;
    std::string m_officialCodeHierarchy;
};
